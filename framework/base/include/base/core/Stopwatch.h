// A millisecond clock on the system tick count, for timing stages in the log.
#pragma once

class Stopwatch {
 public:
  Stopwatch();

  void restart();
  // Seconds since the start.
  double elapsed() const;

 private:
  double start_;
};

// Seconds since the program started.
double seconds_since_start();
