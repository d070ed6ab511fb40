#pragma once
// Names for the cases of parameter tables: the name generator that every
// INSTANTIATE_TEST_SUITE_P passes, so that a failing case can be named and
// re-run alone (`ctest -R 'Rates/HpfCutoff\..*/Cutoff_20_Rate_22050$'`, or the
// same name in --gtest_filter). A gtest name holds only letters, digits and
// underscores; CaseName writes numbers and texts that way and joins its parts
// with "_":
//   numbers: six significant digits, "-" as "m", "." as "p", no "+"
//            (-0.49 -> "m0p49", 1e-07 -> "1em07", 1e300 -> "1e300"; NaN, Inf);
//   texts:   letters and digits kept, every other run of characters one "_"
//            ("a.SYX" -> "a_SYX", "" -> "Empty", a null pointer -> "Null";
//            see NameWord and SpelledName below);
//   bools "true"/"false", enumerations their number.
// Name a case by what sets it apart (its inputs), not by what it expects.

#include <cmath>
#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include <gtest/gtest.h>

namespace odl::test
{

namespace detail
{
inline bool IsWordChar(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
inline bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}
} // namespace detail

// Every character of a text as a word: "a/../x.onp" -> "a_slash_dot_dot_slash_x_dot_onp",
// for tables whose texts differ only in their punctuation (paths, addresses).
inline std::string SpelledName(std::string_view text)
{
  std::string out;
  bool inWord = false;
  for (const char c : text)
  {
    if (detail::IsWordChar(c))
    {
      if (!inWord && !out.empty())
        out += '_';
      out += c;
      inWord = true;
      continue;
    }
    inWord = false;
    if (!out.empty())
      out += '_';
    switch (c)
    {
    case '.':
      out += "dot";
      break;
    case '/':
      out += "slash";
      break;
    case '\\':
      out += "backslash";
      break;
    case ':':
      out += "colon";
      break;
    case ' ':
      out += "space";
      break;
    case '-':
      out += "dash";
      break;
    case '_':
      out += "underscore";
      break;
    case '"':
      out += "quote";
      break;
    case '[':
      out += "lbracket";
      break;
    case ']':
      out += "rbracket";
      break;
    case '{':
      out += "lbrace";
      break;
    case '}':
      out += "rbrace";
      break;
    default:
    {
      static const char* hex = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(c);
      out += 'x';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
    }
  }
  return out.empty() ? "Empty" : out;
}

// A text as one name: its letters and digits, every other run of characters
// one "_"; in numbers "." as "p" and a leading "-" as "m"; a number in double
// quotes (a JSON string) gets an "s" before it, so that "3" and 3 differ. A
// text without letters or digits is spelled out (SpelledName).
inline std::string NameWord(std::string_view text)
{
  std::string out;
  bool gap = false;
  bool any = false;
  for (std::size_t k = 0; k < text.size(); ++k)
  {
    const char c = text[k];
    const char prev = k > 0 ? text[k - 1] : '\0';
    const char next = k + 1 < text.size() ? text[k + 1] : '\0';
    if (detail::IsWordChar(c))
    {
      if (gap)
        out += '_';
      gap = false;
      any = true;
      out += c;
    }
    else if (c == '.' && detail::IsDigit(prev) && detail::IsDigit(next))
      out += 'p';
    else if (c == '-' && !detail::IsWordChar(prev) && detail::IsDigit(next))
    {
      if (!out.empty())
        out += '_';
      gap = false;
      out += 'm';
    }
    else if (c == '"' &&
             (detail::IsDigit(next) || (next == '-' && k + 2 < text.size() && detail::IsDigit(text[k + 2]))))
    {
      if (!out.empty())
        out += '_';
      gap = false;
      out += 's';
    }
    else
      gap = !out.empty();
  }
  if (!any)
    return SpelledName(text);
  return out;
}

inline std::string NameWord(const char* text)
{
  return text ? NameWord(std::string_view(text)) : "Null";
}

inline std::string NameWord(const std::string& text)
{
  return NameWord(std::string_view(text));
}

inline std::string NameWord(bool value)
{
  return value ? "true" : "false";
}

inline std::string NameWord(double value)
{
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value < 0 ? "mInf" : "Inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  std::string out;
  for (const char* c = text; *c; ++c)
  {
    if (*c == '-')
      out += 'm';
    else if (*c == '.')
      out += 'p';
    else if (*c != '+')
      out += *c;
  }
  return out;
}

template <class T>
requires(std::integral<T> && !std::same_as<T, bool>) std::string NameWord(T value)
{
  std::string digits = std::to_string(value);
  if (digits[0] == '-')
    digits[0] = 'm';
  return digits;
}

template <class T>
requires std::is_enum_v<T> std::string NameWord(T value)
{
  return NameWord(static_cast<long long>(value));
}

template <class... T> std::string CaseName(const T&... parts)
{
  std::string out;
  const auto add = [&out](const std::string& word)
  {
    if (!out.empty())
      out += '_';
    out += word;
  };
  (add(NameWord(parts)), ...);
  return out;
}

// The index-th of the space-separated names, for an enumeration's names
// ("Hall Plate Room", 1 -> "Plate"); out of range, the number. (A list with
// commas would not survive the INSTANTIATE_TEST_SUITE_P macro.)
inline std::string Pick(std::string_view names, long long index)
{
  long long k = 0;
  std::size_t begin = 0;
  while (begin <= names.size())
  {
    std::size_t end = names.find(' ', begin);
    if (end == std::string_view::npos)
      end = names.size();
    if (k == index)
      return std::string(names.substr(begin, end - begin));
    ++k;
    begin = end + 1;
  }
  return NameWord(index);
}

// The name generator for tables of plain values (numbers, texts,
// enumerations, and tuples of them, as testing::Combine makes).
inline auto ValueName()
{
  return [](const auto& info)
  {
    using Param = std::decay_t<decltype(info.param)>;
    if constexpr (requires { std::tuple_size<Param>::value; })
      return std::apply([](const auto&... parts) { return CaseName(parts...); }, info.param);
    else
      return CaseName(info.param);
  };
}

// The name generator for a table of plain values with a word before each,
// for values that alone read as a bare number: Prefixed("Rate") -> "Rate_44100".
inline auto Prefixed(const char* word)
{
  return [word](const auto& info) { return CaseName(word, info.param); };
}

} // namespace odl::test
