// The resources of the built Kestor_Netrova.dll, read from the file as data
// (nothing of the module runs): icon group 5 with its six images, the version
// resource, the manifest as resource 2.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

#pragma pack(push, 2)
// With 2-byte packing an entry takes 14 bytes and the header below takes 6, which is how the
// resource stores them. Default alignment would pad each entry to 16 and misplace every entry
// after the first.
struct GroupIconEntry { // one image of an icon group resource
  BYTE width;           // 0 means 256
  BYTE height;
  BYTE colors;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytes;
  WORD id;
};
struct GroupIconHeader {
  WORD reserved;
  WORD type; // 1: icon
  WORD count;
};
#pragma pack(pop)

class ModuleResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ =
        LoadLibraryExA(NETROVA_DLL_NAME, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  // Runs even when the assertion in SetUp has failed, so module_ can still be null here.
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // Copies the bytes with their exact size, so embedded zero bytes are kept and the string
  // outlives the module. A resource that is not found gives an empty string.
  std::string Resource(LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(module_, name, type);
    if (found == nullptr) return {};
    const void* data = LockResource(LoadResource(module_, found));
    return std::string(static_cast<const char*>(data), SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
};

TEST_F(ModuleResources, IconGroup5HasSixSizesAt32BitsPerPixel) {
  const std::string group = Resource(MAKEINTRESOURCEA(5), reinterpret_cast<LPCSTR>(RT_GROUP_ICON));
  ASSERT_GE(group.size(), sizeof(GroupIconHeader));
  const auto* header = reinterpret_cast<const GroupIconHeader*>(group.data());
  EXPECT_EQ(header->type, 1);
  // Six images make 6 + 6 * 14 = 90 bytes. This has to stop the test on a mismatch, because the
  // loop below relies on count to stay inside the group.
  ASSERT_EQ(group.size(), sizeof(GroupIconHeader) + header->count * sizeof(GroupIconEntry));
  const auto* entries = reinterpret_cast<const GroupIconEntry*>(group.data() + sizeof(GroupIconHeader));
  std::vector<int> sizes;
  for (int i = 0; i < header->count; ++i) {
    const int width = entries[i].width == 0 ? 256 : entries[i].width;
    const int height = entries[i].height == 0 ? 256 : entries[i].height;
    EXPECT_EQ(width, height);
    EXPECT_EQ(entries[i].bitCount, 32) << width << " px";
    // Each image is an icon resource of its own, as large as the group says.
    EXPECT_EQ(Resource(MAKEINTRESOURCEA(entries[i].id), reinterpret_cast<LPCSTR>(RT_ICON)).size(),
              entries[i].bytes);
    sizes.push_back(width);
  }
  // The comparison covers order as well as values, so the entries must run from smallest to
  // largest.
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128, 256}));
}

TEST_F(ModuleResources, FileAndProductVersionAre5_0_0_1) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(NETROVA_DLL_NAME, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(NETROVA_DLL_NAME, 0, size, block.data()));
  // Will point into block, which must stay alive and unresized while the fields are read.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG takes the low word first: MAKELONG(0, 5) is 0x00050000, major 5 and minor 0, while
  // MAKELONG(1, 0) is 1, build 0 and revision 1.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 5));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(1, 0));
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 5));
  EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(1, 0));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(ModuleResources, ManifestIsResource2AsInvokerWithoutUiAccessAndDpiAware) {
  const std::string manifest = Resource(MAKEINTRESOURCEA(2), reinterpret_cast<LPCSTR>(RT_MANIFEST));
  ASSERT_FALSE(manifest.empty());
  // The manifest is searched as plain text, so single quotes or different spacing would fail even
  // with the same meaning.
  for (const char* needed : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">true</dpiAware>"})
    EXPECT_NE(manifest.find(needed), std::string::npos) << needed;
}

} // namespace
