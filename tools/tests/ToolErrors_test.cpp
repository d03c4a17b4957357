// Every tool refuses a faulty source the same way: "SOURCE:LINE: message" on the standard
// error stream and exit code 1, whichever tool it is.
#include "SourceError.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing error file shows up as a failed
// comparison in the caller.
std::string read_host(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ToolErrors, EveryToolNamesTheSourceAndLineAndEndsWithOne) {
  // The process id keeps test processes running at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("tool_errors_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const struct {
    std::string tool;
    const char* source;  // the faulty source, its fault on line 2
    // An output file for some tools, the output directory for others.
    std::string rest;    // the arguments after the source
    const char* message;
  } cases[] = {
      {SKINC_TOOL " compile", "kind K {\n  A = 1 2 3\n}\n", (dir / "out.skin").string(),
       "cannot tell the value's type"},
      {LNGC_TOOL, "a = 1\nb\n", (dir / "out.lng").string(), "expected key = value"},
      {ICONSHEET_TOOL, "grid 2 1\nicon \"A\" 2 0\n", dir.string(), "icon cell outside the grid"},
      {SKINART_TOOL, "picture p 4 4\nrect nocolour 0 0 1 1\n", dir.string(), "unknown colour"},
      {CONTACTSHEET_TOOL " sheet", "column a\npicture x\n", (dir / "out.png").string(), "unknown statement 'picture'"},
  };
  for (const auto& c : cases) {
    const fs::path source = dir / "source.txt";
    // The temporary stream is closed at the end of this statement, so the source is fully written
    // before the tool starts.
    std::ofstream(source, std::ios::binary) << c.source;
    // The shell's 2> truncates errors.txt on each pass, so no case sees the previous tool's
    // message.
    const std::string command = c.tool + " " + source.string() + " " + c.rest + " 2> " + (dir / "errors.txt").string();
    const int status = std::system(command.c_str());
    // WEXITSTATUS has meaning only after a normal exit, so this must come first.
    ASSERT_TRUE(WIFEXITED(status)) << c.tool;
    EXPECT_EQ(WEXITSTATUS(status), tools::kRefused) << c.tool;
    const std::string errors = read_host(dir / "errors.txt");
    // Searching back from position 0 can match only at the start: 0 means the prefix is there,
    // npos that it is not, and text after the message is accepted.
    EXPECT_EQ(errors.rfind(source.string() + ":2: " + c.message, 0), 0u) << c.tool << ": " << errors;
  }
  // With an error code passed in, a failed removal does not throw and fail the test.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
