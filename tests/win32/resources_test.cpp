// The resource registry: lookup by (type, id), replacement, the two "not found" errors, string
// loading and the shared icon and bitmap handles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "win32/kernel.h"
#include "win32/resources.h"
#include "win32/resources_host.h"

namespace {

// Ids of their own per test, since the tests may share one process.
const StringResource kHello = {"Hello, world"};
// kHello and kOther are two different records, so re-registering one id with the other shows a
// replacement rather than the first record being kept.
const StringResource kOther = {"Other"};

// The registry is keyed by the pair (type, id): id 7102 holds separate records under RT_STRING and
// RT_DIALOG, and registering a taken pair again replaces only that pair's record.
TEST(Resources, RegisteredRecordsAreFoundByTypeAndId) {
  const DialogTemplate dialog = {};
  ASSERT_TRUE(Win32RegisterResource(RT_STRING, 7102, &kHello));
  ASSERT_TRUE(Win32RegisterResource(RT_DIALOG, 7102, &dialog));
  // Lookup returns the same pointer that was registered, which is why these checks compare
  // addresses.
  EXPECT_EQ(&kHello, Win32FindResource(RT_STRING, 7102));
  EXPECT_EQ(&dialog, Win32FindResource(RT_DIALOG, 7102));

  ASSERT_TRUE(Win32RegisterResource(RT_STRING, 7102, &kOther));
  // The dialog under the same id is unaffected by replacing the string record.
  EXPECT_EQ(&kOther, Win32FindResource(RT_STRING, 7102));
  EXPECT_EQ(&dialog, Win32FindResource(RT_DIALOG, 7102));
}

// With only 7201 registered under RT_STRING, an unknown id under a known type is a name miss,
// while a type holding no records is a type miss. 0x10000 + 7201 is 72737, whose low 16 bits equal
// 7201, yet it still misses, so large ids are not folded onto their low word. The string "STRING"
// is not RT_STRING.
TEST(Resources, MissingTypeAndMissingNameAreToldApart) {
  ASSERT_TRUE(Win32RegisterResource(RT_STRING, 7201, &kHello));
  struct Case {
    LPCSTR type;
    UINT id;
    DWORD error;
  } cases[] = {
      {RT_STRING, 7202, ERROR_RESOURCE_NAME_NOT_FOUND},
      {RT_STRING, 0x10000 + 7201, ERROR_RESOURCE_NAME_NOT_FOUND},  // ids are 16-bit
      {MAKEINTRESOURCEA(240), 7201, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"STRING", 7201, ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case &c : cases) {
    // Clearing the error first makes sure the code read afterwards was set by this lookup and not
    // left over from the previous case.
    SetLastError(0);
    EXPECT_EQ(nullptr, Win32FindResource(c.type, c.id)) << c.id;
    EXPECT_EQ(c.error, GetLastError()) << c.id;
  }
}

// All four registrations fail: string type, id 0, id 0x10000 beyond 16 bits, and a null record.
// Only the last one's error is checked, and the final lookup shows nothing landed under 7301.
TEST(Resources, RegistrationRejectsWhatCouldNeverBeFound) {
  EXPECT_FALSE(Win32RegisterResource("STRING", 7301, &kHello));
  EXPECT_FALSE(Win32RegisterResource(RT_STRING, 0, &kHello));
  EXPECT_FALSE(Win32RegisterResource(RT_STRING, 0x10000, &kHello));
  EXPECT_FALSE(Win32RegisterResource(RT_STRING, 7301, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_EQ(nullptr, Win32FindResource(RT_STRING, 7301));
}

// "Hello, world" has length 12. At most size-1 characters are copied and a terminator always
// follows inside the buffer: sizes 64 and 13 give 12, size 12 gives 11, size 5 gives "Hell" and 4,
// and size 1 gives only the terminator and 0.
TEST(Resources, LoadStringTruncatesAndAlwaysTerminates) {
  ASSERT_TRUE(Win32RegisterResource(RT_STRING, 7401, &kHello));
  const int length = static_cast<int>(strlen(kHello.text));
  struct Case {
    int size;
    int count;
  } cases[] = {{64, length}, {length + 1, length}, {length, length - 1}, {5, 4}, {1, 0}};
  for (const Case &c : cases) {
    char buffer[65];  // one spare byte behind the largest size
    // Filling with 'x' lets buffer[c.size] prove that no byte was written past the given size.
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(c.count, LoadStringA(nullptr, 7401, buffer, c.size)) << c.size;
    EXPECT_EQ(std::string(kHello.text, c.count), buffer) << c.size;
    EXPECT_EQ('x', buffer[c.size]) << "wrote past the buffer, size " << c.size;
  }

  char buffer[8] = "stale";
  // A missing id returns 0 and still leaves an empty string.
  EXPECT_EQ(0, LoadStringA(nullptr, 7402, buffer, sizeof buffer));
  EXPECT_STREQ("", buffer);
  // A null buffer returns 0 even though the id exists.
  EXPECT_EQ(0, LoadStringA(nullptr, 7401, nullptr, 8));
  // The buffer is refilled because the missing-id call above emptied it; size 0 must then leave
  // "stale" untouched.
  memcpy(buffer, "stale", 6);
  EXPECT_EQ(0, LoadStringA(nullptr, 7401, buffer, 0));
  EXPECT_STREQ("stale", buffer);
}

// Handles are cached per id: the same id gives the same handle, and different ids give different
// handles even with identical contents. The record functions map a handle back to its registered
// record.
TEST(Resources, IconsAndBitmapsAreSharedHandlesPerId) {
  static const BYTE bytes[4] = {1, 2, 3, 4};
  static const IconImage image = {16, 16, bytes, sizeof bytes, nullptr, 0};
  // secondIcon has the same contents as icon, so a distinct handle for 7502 shows the cache is
  // keyed by id, not by content.
  static const IconResource icon = {&image, 1}, secondIcon = {&image, 1};
  static const BitmapResource bitmap = {2, 2, bytes, sizeof bytes, nullptr, 0};
  ASSERT_TRUE(Win32RegisterResource(RT_ICON, 7501, &icon));
  ASSERT_TRUE(Win32RegisterResource(RT_ICON, 7502, &secondIcon));
  ASSERT_TRUE(Win32RegisterResource(RT_BITMAP, 7501, &bitmap));

  HICON first = LoadIconA(nullptr, MAKEINTRESOURCEA(7501));
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, LoadIconA(nullptr, MAKEINTRESOURCEA(7501)));
  HICON second = LoadIconA(nullptr, MAKEINTRESOURCEA(7502));
  EXPECT_NE(nullptr, second);
  EXPECT_NE(first, second);
  EXPECT_EQ(&icon, Win32IconRecord(first));
  EXPECT_EQ(&secondIcon, Win32IconRecord(second));

  // Destroying a shared icon leaves it usable.
  EXPECT_TRUE(DestroyIcon(first));
  // After DestroyIcon succeeds on the shared handle, a fresh load returns that same handle, still
  // tied to its record.
  EXPECT_EQ(first, LoadIconA(nullptr, MAKEINTRESOURCEA(7501)));
  EXPECT_EQ(&icon, Win32IconRecord(first));

  // The bitmap shares id 7501 with the icon but gets its own handle, cached in the same way.
  HBITMAP picture = LoadBitmapA(nullptr, MAKEINTRESOURCEA(7501));
  ASSERT_NE(nullptr, picture);
  EXPECT_NE(first, picture);
  EXPECT_EQ(picture, LoadBitmapA(nullptr, MAKEINTRESOURCEA(7501)));
  EXPECT_EQ(&bitmap, Win32BitmapRecord(picture));
  // A handle answers only for its own kind.
  EXPECT_EQ(nullptr, Win32IconRecord(picture));
  // Each record function answers only for handles of its own kind, and DestroyIcon refuses a
  // bitmap handle.
  EXPECT_EQ(nullptr, Win32BitmapRecord(first));
  EXPECT_FALSE(DestroyIcon(picture));
}

TEST(Resources, MissingIconsAndBitmapsGiveNoHandle) {
  static const BitmapResource bitmap = {1, 1, nullptr, 0, nullptr, 0};
  ASSERT_TRUE(Win32RegisterResource(RT_BITMAP, 7601, &bitmap));
  // Lookups go by type, so the bitmap at 7601 gives LoadIconA nothing.
  EXPECT_EQ(nullptr, LoadIconA(nullptr, MAKEINTRESOURCEA(7601)));  // a bitmap is no icon
  EXPECT_EQ(nullptr, LoadBitmapA(nullptr, MAKEINTRESOURCEA(7602)));
  // RT_BITMAP has records here, so a missing bitmap id is a name miss rather than a type miss.
  EXPECT_EQ(ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
  EXPECT_EQ(nullptr, LoadBitmapA(nullptr, "PICTURE"));
  EXPECT_EQ(nullptr, Win32IconRecord(nullptr));
  // A value never handed out as a handle resolves to no record.
  EXPECT_EQ(nullptr, Win32BitmapRecord(reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(0x7777))));
  EXPECT_FALSE(DestroyIcon(nullptr));
}

}  // namespace
