#pragma once
// Readers of the parameter fixtures in tests/fixtures: the host parameter
// layout and the shapes' breakpoint tables, both kept in tests/fixtures.

#include <charconv>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

namespace odl::test
{

// Keeps empty fields: "a,,b" gives three fields, and a trailing separator adds an empty last one,
// so "a,b," also gives three. An empty line gives none.
inline std::vector<std::string> SplitFields(const std::string& line, char sep)
{
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, sep))
    out.push_back(field);
  if (!line.empty() && line.back() == sep)
    out.emplace_back();
  return out;
}

// C locale whatever the process locale is.
inline double ToDouble(const std::string& text)
{
  double v = 0.0;
  // from_chars must consume the whole text, so "1.5x", an empty field or leading spaces throw
  // instead of yielding a partial number.
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size())
    throw std::runtime_error("not a number in a fixture: " + text);
  return v;
}

inline std::vector<std::vector<std::string>> ReadFixtureRows(const char* fileName)
{
  std::vector<std::vector<std::string>> rows;
  // A file that cannot be opened reads as no rows, not as an error.
  std::ifstream in(std::string(ODL_FIXTURES_DIR) + "/" + fileName);
  std::string line;
  while (std::getline(in, line))
  {
    if (line.empty() || line[0] == '#')
      continue;
    rows.push_back(SplitFields(line, '\t'));
  }
  return rows;
}

inline std::vector<double> ParseNumbers(const std::string& text)
{
  std::vector<double> out;
  for (const auto& f : SplitFields(text, ','))
    out.push_back(ToDouble(f));
  return out;
}

struct LayoutRow
{
  int index = 0;
  std::string name, group, kind;
  double minimum = 0, maximum = 0, defaultValue = 0, step = 0;
  bool automatable = true;
  std::string label, unit, shape;
  int displayType = 0;
  std::vector<std::string> texts;
};

inline const std::vector<LayoutRow>& LayoutRows()
{
  // Built once, on the first call. at() throws std::out_of_range for a row with fewer than 13
  // columns, and the optional 14th column holds '|'-separated display texts.
  static const std::vector<LayoutRow> rows = []
  {
    std::vector<LayoutRow> out;
    for (const auto& f : ReadFixtureRows("param_layout.tsv"))
    {
      LayoutRow r;
      r.index = std::stoi(f.at(0));
      r.name = f.at(1);
      r.group = f.at(2);
      r.kind = f.at(3);
      r.minimum = ToDouble(f.at(4));
      r.maximum = ToDouble(f.at(5));
      r.defaultValue = ToDouble(f.at(6));
      r.step = ToDouble(f.at(7));
      r.automatable = f.at(8) == "1";
      r.label = f.at(9);
      r.unit = f.at(10);
      r.shape = f.at(11);
      r.displayType = std::stoi(f.at(12));
      if (f.size() > 13 && !f[13].empty())
        r.texts = SplitFields(f[13], '|');
      out.push_back(r);
    }
    return out;
  }();
  return rows;
}

struct ShapePoints
{
  std::string shape;
  double xScale = 100;
  std::vector<double> x, y;
};

inline const std::vector<ShapePoints>& ShapePointRows()
{
  static const std::vector<ShapePoints> rows = []
  {
    std::vector<ShapePoints> out;
    for (const auto& f : ReadFixtureRows("param_shape_points.tsv"))
      out.push_back({f.at(0), ToDouble(f.at(1)), ParseNumbers(f.at(2)), ParseNumbers(f.at(3))});
    return out;
  }();
  return rows;
}

inline void PrintTo(const ShapePoints& s, std::ostream* os)
{
  *os << s.shape;
}

inline void PrintTo(const LayoutRow& r, std::ostream* os)
{
  *os << r.index << " " << r.name;
}

// The first row of the layout that uses the shape (its range is the one the
// shape works with).
inline const LayoutRow* FirstRowWithShape(const std::string& shape)
{
  for (const auto& r : LayoutRows())
  {
    if (r.shape == shape)
      return &r;
  }
  return nullptr;
}

} // namespace odl::test
