// The tables of cost, each figure beside its limit and "pass" or "OVER", from a figures file:
// lines "length N MEASURE VALUE" (the users' lists), "sd N MEASURE VALUE" (their shortcuts and
// documents alone), "plain N MEASURE VALUE" (the plain list),
// "screen SCREEN SKIN MEASURE VALUE", "background FORMAT MEASURE VALUE" and
// "base 0 today_rss VALUE". Instructions are counts, RSS is in KiB.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

class CostTables {
 public:
  // The figures of the file; nothing, with `error` naming the line, when a line is not
  // "WORD... NUMBER".
  static std::optional<CostTables> read(const std::string& path, std::string& error);
  // The same from text, for a run that has its figures at hand.
  static std::optional<CostTables> parse(const std::string& text, std::string& error);

  // Every table the figures have a row for.
  std::string text() const;

 private:
  std::string length_table(const std::string& list, const std::string& heading) const;
  std::string screen_table() const;
  std::string background_table() const;
  std::string start_row(const std::string& list, const std::string& n, const std::string& measure,
                        const std::string& what) const;
  std::string rss_row(const std::string& row, const std::string& key, const std::string& what,
                      const std::string& reference, double items) const;
  const double* figure(const std::string& key) const;

  std::map<std::string, double> figures_;
  // The second word of each kind of line, in the order the file first names them: lengths per
  // list, screens with their skins, background formats.
  std::map<std::string, std::vector<std::string>> order_;
};
