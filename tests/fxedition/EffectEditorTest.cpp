// The effect edition's editor: the page learns the edition from the first
// PluginVariant, and the editor has one size (scaled by the parent's display
// scale) whatever the page asks for.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FxTestSupport.h"
#include "core/MsgTag.h"
#include "editor/EditorWindowSize.h"
#include "platform/Base64.h"
#include "support/RecordingWebViewBackend.h"

namespace odl::test
{
namespace
{

// The payload of the first tagged message `tag` among the page's script
// calls SAMFD(tag, size, 'base64').
std::string FirstPayload(const std::vector<std::string>& scripts, int tag)
{
  for (const std::string& s : scripts)
  {
    int t = 0, n = 0, consumed = 0;
    if (std::sscanf(s.c_str(), "SAMFD(%d, %d, '%n", &t, &n, &consumed) != 2 || consumed == 0 || t != tag)
      continue;
    std::vector<uint8_t> bytes;
    const size_t end = s.rfind("')");
    if (end == std::string::npos || !iplug::Base64Decode(s.substr(consumed, end - consumed), bytes))
      return "(bad payload)";
    return std::string(bytes.begin(), bytes.end());
  }
  return "(none)";
}

void* const kParent = reinterpret_cast<void*>(0x5c00001);

bool SendResize(OndrelFx& fx, int32_t w, int32_t h)
{
  uint8_t payload[8];
  std::memcpy(payload, &w, 4);
  std::memcpy(payload + 4, &h, 4);
  return fx.OnMessage(kMsgTagResizeEditor, -1, sizeof(payload), payload);
}

TEST(EffectEditor, TheFirstEditionMessageSaysFx)
{
  auto fx = TestOndrelFx::Make();
  auto recorder = RecordingWebViewBackend::OpenIn(*fx, 900, 200);
  ASSERT_NE(recorder, nullptr);
  recorder->mScripts.clear();
  fx->OnMessage(kMsgTagRequestInit, -1, 0, nullptr); // the page has loaded and asks for its state
  EXPECT_EQ(FirstPayload(recorder->mScripts, kMsgTagPluginVariant), "fx");
}

TEST(EffectEditor, APageResizeRequestLeavesTheOneSize)
{
  auto fx = TestOndrelFx::Make();
  EXPECT_TRUE(SendResize(*fx, 1200, 900));
  EXPECT_EQ(fx->GetEditorWidth(), 900);
  EXPECT_EQ(fx->GetEditorHeight(), 200);
  EXPECT_TRUE(SendResize(*fx, 100, 100));
  EXPECT_EQ(fx->GetEditorWidth(), 900);
  EXPECT_EQ(fx->GetEditorHeight(), 200);
}

TEST(EffectEditor, AtADisplayScaleOf125OnlyThePhysicalSize1125x250IsAccepted)
{
  auto fx = TestOndrelFx::Make();
  fx->SetEditorScale(1.25f);
  fx->GetWindowSize().BeginOpen(kParent); // the scale is the parent window's
  int w = 1125, h = 250;
  EXPECT_FALSE(fx->ConstrainEditorSize(w, h)); // unchanged
  for (auto [rw, rh] : {std::pair{900, 200}, std::pair{1200, 900}, std::pair{1124, 250}})
  {
    w = rw;
    h = rh;
    EXPECT_TRUE(fx->ConstrainEditorSize(w, h));
    EXPECT_EQ(w, 1125);
    EXPECT_EQ(h, 250);
  }
  // The page's request asks the host for the scaled size; closing the editor
  // goes back to the logical size, and nothing is saved.
  EXPECT_TRUE(SendResize(*fx, 1200, 900));
  EXPECT_EQ(fx->GetEditorWidth(), 1125);
  EXPECT_EQ(fx->GetEditorHeight(), 250);
  fx->CloseEditorWindow();
  EXPECT_EQ(fx->GetEditorWidth(), 900);
  EXPECT_EQ(fx->GetEditorHeight(), 200);
}

} // namespace
} // namespace odl::test
