// The boxes a program with nobody to click them answers by itself: as the box's default button.
#include "platform/user_notice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UserNotice, TheDefaultAnswerIsTheBoxsDefaultButton) {
  struct Case {
    UINT type;
    int answer;
  };
  for (const Case &c : {Case{MB_OK, IDOK}, Case{MB_OK | MB_SYSTEMMODAL | MB_ICONEXCLAMATION, IDOK},
                        Case{MB_OKCANCEL, IDOK}, Case{MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL}, Case{MB_YESNO, IDYES},
                        Case{MB_YESNO | MB_DEFBUTTON2, IDNO}, Case{MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                        Case{MB_ABORTRETRYIGNORE, IDABORT}, Case{MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
                        // A default button the box does not have is its first.
                        Case{MB_OK | MB_DEFBUTTON3, IDOK}, Case{MB_YESNO | MB_DEFBUTTON3, IDYES}}) {
    EXPECT_EQ(UserNoticeDefaultAnswer(c.type), c.answer) << std::hex << c.type;
  }
}

std::string g_caption, g_text;
int Answer(const char *caption, const char *text, UINT type) {
  g_caption = caption;
  g_text = text;
  return UserNoticeDefaultAnswer(type) == IDYES ? IDNO : IDYES;
}

TEST(UserNotice, AHandlerTakesTheBoxAndItsAnswerIsTheCallersUntilItIsRemoved) {
  SetUserNoticeHandler(Answer);
  EXPECT_EQ(ShowUserNotice(nullptr, "100% sure?\n\xC3\xA9", "Caption", MB_YESNO), IDNO);
  EXPECT_EQ(g_caption, "Caption");
  EXPECT_EQ(g_text, "100% sure?\n\xC3\xA9");
  EXPECT_EQ(ShowUserNotice(nullptr, nullptr, nullptr, MB_OK), IDYES);
  EXPECT_EQ(g_caption, "");
  SetUserNoticeHandler(nullptr);
  g_caption = "untouched";
  ShowUserNotice(nullptr, "text", "box", MB_OK);  // the stand-in's box: recorded, answered IDOK
  EXPECT_EQ(g_caption, "untouched");
}

}  // namespace
