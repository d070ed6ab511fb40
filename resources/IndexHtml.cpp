#include "resources/IndexHtml.h"

namespace odl
{

namespace
{
// Stands in for the built page until the page build joins this branch.
constexpr char kPage[] = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Ondrel</title></head>"
                         "<body style=\"background:#202428;color:#e0e0e0;font-family:sans-serif\">"
                         "<div id=\"root\"><h1>Ondrel</h1></div></body></html>";
} // namespace

std::string_view IndexHtml()
{
  return std::string_view(kPage, sizeof(kPage) - 1);
}

} // namespace odl
