// Reads the driver package as the system reads it, from inside Wine: the INF names its catalog
// ([Version] CatalogFile), and the catalog lists the INF by the hash of its bytes.
//   vurova2-catcheck PACKAGE.inf CATALOG.cat       exit 0 when both hold, 1 when not
// <windows.h> first: the others build on it.
#include <windows.h>

#include <mscat.h>
#include <setupapi.h>
#include <wintrust.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Returns the first field of the CatalogFile line in the [Version] section; it is empty when the
// INF cannot be opened or has no such line.
std::string NamedCatalog(const char *inf) {
  HINF file = SetupOpenInfFileA(inf, nullptr, INF_STYLE_WIN4, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  INFCONTEXT line;
  char name[MAX_PATH] = {};
  if (SetupFindFirstLineA(file, "Version", "CatalogFile", &line))
    SetupGetStringFieldA(&line, 1, name, sizeof name, nullptr);
  SetupCloseInfFile(file);
  return name;
}

// Converts an ANSI path to UTF-16 in a MAX_PATH buffer; the returned length counts the ending
// null, so one is taken off, and a failed conversion gives an empty string.
std::wstring Wide(const char *text) {
  std::wstring wide(MAX_PATH, L'\0');
  int length = MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), MAX_PATH);
  wide.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
  return wide;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: vurova2-catcheck PACKAGE.inf CATALOG.cat\n");
    return 64;
  }
  const char *inf = argv[1], *catalogPath = argv[2];
  // Only the part after the last '/' is compared, case ignored, so "out/pkg.cat" matches
  // CatalogFile=PKG.cat.
  const char *catalogName = strrchr(catalogPath, '/') != nullptr ? strrchr(catalogPath, '/') + 1 : catalogPath;
  std::string named = NamedCatalog(inf);
  bool ok = _stricmp(named.c_str(), catalogName) == 0;
  printf("%s names its catalog \"%s\"%s\n", inf, named.c_str(), ok ? "" : " (not the catalog given)");

  HANDLE file = CreateFileA(inf, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  BYTE hash[64];
  DWORD size = sizeof hash;
  // size goes in as the buffer's 64 bytes and comes back as the hash's real length, which the tag
  // and the comparison below use.
  if (file == INVALID_HANDLE_VALUE || !CryptCATAdminCalcHashFromFileHandle(file, &size, hash, 0)) {
    printf("cannot hash %s: error %lu\n", inf, GetLastError());
    return 1;
  }
  CloseHandle(file);
  wchar_t tag[130] = {};
  // Each byte becomes two uppercase hex digits, so a 20-byte hash fills 40 characters, the form a
  // catalog member's tag is compared in.
  for (DWORD i = 0; i < size; ++i) swprintf(tag + 2 * i, 3, L"%02X", hash[i]);

  std::wstring wideCatalog = Wide(catalogPath);
  HANDLE catalog = CryptCATOpen(wideCatalog.data(), CRYPTCAT_OPEN_EXISTING, 0, 0, 0);
  if (catalog == INVALID_HANDLE_VALUE) {
    printf("the system cannot read %s as a catalog: error %lu\n", catalogPath, GetLastError());
    return 1;
  }
  bool listed = false;
  // Each call gets the member after the one passed in, starting from nullptr; a member counts only
  // when its tag and its stored digest both match.
  for (CRYPTCATMEMBER *member = nullptr; (member = CryptCATEnumerateMember(catalog, member)) != nullptr;) {
    const CRYPT_HASH_BLOB *digest = member->pIndirectData != nullptr ? &member->pIndirectData->Digest : nullptr;
    listed = listed || (wcscmp(member->pwszReferenceTag, tag) == 0 && digest != nullptr && digest->cbData == size &&
                        memcmp(digest->pbData, hash, size) == 0);
  }
  CryptCATClose(catalog);
  printf("%s %s %s by its hash %ls\n", catalogPath, listed ? "lists" : "does NOT list", inf, tag);
  // Both checks always run and are reported; the exit is 0 only when both hold.
  return ok && listed ? 0 : 1;
}
