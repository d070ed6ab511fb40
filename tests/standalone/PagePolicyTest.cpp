/*
 * Checks PagePolicy's two rules against one table. IsPageUri accepts only the page's own file URI,
 * with or without a fragment. AllowsNavigation accepts the same, plus about:blank when no page is
 * set. Queries, other files, other schemes, and empty or null URIs are refused by both.
 */
#include <gtest/gtest.h>

#include "editor/helper/PagePolicy.h"
#include "tests/support/CaseName.h"

using odl::helper::PagePolicy;

namespace
{
struct PolicyCase
{
  // "" means no page is set. uri may be nullptr.
  const char* page;
  const char* uri;
  bool isPage;
  bool navigates;
};
class PagePolicyTable : public testing::TestWithParam<PolicyCase>
{
};
} // namespace

TEST_P(PagePolicyTable, OnlyThePageFileAndOurBlankDocument)
{
  const PolicyCase& c = GetParam();
  EXPECT_EQ(PagePolicy::IsPageUri(c.page, c.uri), c.isPage);
  EXPECT_EQ(PagePolicy::AllowsNavigation(c.page, c.uri), c.navigates);
}

INSTANTIATE_TEST_SUITE_P(
    Uris, PagePolicyTable,
    testing::Values(PolicyCase{"file:///d/web/index.html", "file:///d/web/index.html", true, true},
                    PolicyCase{"file:///d/web/index.html", "file:///d/web/index.html#tones", true, true},
                    PolicyCase{"file:///d/web/index.html", "file:///d/web/index.html?x=1", false, false},
                    PolicyCase{"file:///d/web/index.html", "file:///etc/passwd", false, false},
                    PolicyCase{"file:///d/web/index.html", "https://example.com/", false, false},
                    PolicyCase{"file:///d/web/index.html", "about:blank", false, false},
                    PolicyCase{"", "about:blank", false, true}, PolicyCase{"", "", false, false},
                    PolicyCase{"file:///d/web/index.html", nullptr, false, false}),
    [](const auto& info)
    {
      const auto& c = info.param;
      // The name joins whether a page is set with the URI under test.
      return odl::test::CaseName(*c.page ? "Page" : "NoPage", c.uri);
    });
