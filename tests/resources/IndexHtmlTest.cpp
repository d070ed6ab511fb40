#include "resources/IndexHtml.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace
{

// The web view loads the page from these bytes alone, so everything it needs
// must be inside: no script, style sheet or font fetched from elsewhere.
TEST(IndexHtmlTest, IsOneHtmlDocumentUnderTwoMegabytes)
{
  const std::string_view html = odl::IndexHtml();
  ASSERT_GT(html.size(), 1000u);
  EXPECT_LT(html.size(), 2u * 1024u * 1024u);
  EXPECT_EQ(html.substr(0, 15), "<!doctype html>");
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string_view::npos);
  EXPECT_NE(html.find("<div id=\"splash\"></div>"), std::string_view::npos);
  EXPECT_EQ(html.find('\0'), std::string_view::npos);
}

TEST(IndexHtmlTest, LoadsNothingFromOutside)
{
  const std::string_view html = odl::IndexHtml();
  for (const char* reference : {"<script src=", "<script type=\"module\" crossorigin src=", "<link rel=\"stylesheet\"",
                                "url(./", "url(/", ".woff2\"", ".woff2)"})
  {
    EXPECT_EQ(html.find(reference), std::string_view::npos) << reference;
  }
  // The fonts are inlined as data.
  EXPECT_NE(html.find("font/woff2;base64,"), std::string_view::npos);
}

TEST(IndexHtmlTest, TheEarlyErrorTrapRunsBeforeTheModuleScript)
{
  const std::string_view html = odl::IndexHtml();
  const auto trap = html.find("__odlFirstError");
  const auto module = html.find("<script type=\"module\"");
  ASSERT_NE(trap, std::string_view::npos);
  ASSERT_NE(module, std::string_view::npos);
  EXPECT_LT(trap, module);
}

} // namespace
