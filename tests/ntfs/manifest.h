// An NTFS test image as ntfs-3g showed it (tests/ntfs/make_image.sh writes
// the manifest), and what a disk analysis of any folder in it should give.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ntfs_test {

using u16 = std::u16string;

struct item {
    char type;       // 'f' file, 'd' folder, 'j' junction, 's' file symbolic link
    uint32_t record; // ntfs-3g's inode number: the file's record
    uint32_t names;
    uint64_t size;
    u16 path; // relative, '\' between names
};

struct manifest {
    std::vector<item> items;
    std::vector<uint32_t> deleted; // records of files removed while filling
};

// False when the file cannot be read or a line is not understood.
bool load(const std::string& file, manifest* out);

// Where the links of the test image lead (both are written by hand: ntfs-3g
// cannot read them back).
inline const char16_t* const k_junction = u"reparse\\junction"; // to docs
inline const char16_t* const k_junction_target = u"docs";
inline const char16_t* const k_file_link = u"reparse\\filelink"; // to links\original.txt

// The entries a disk analysis of `folder` (relative, "" for the root) on a
// volume mounted at `root` ("X:\") lists, by name, with their sizes: a file
// its size; a folder the files below it whose paths fit in 1,023 units,
// each name of a hard link counted, links below the top not followed; the
// junction at the top measured through. Entries whose paths do not fit are
// left out.
std::map<u16, uint64_t> expected(const manifest& m, const u16& root, const u16& folder);

// The folders of the manifest, relative, the root ("") first.
std::vector<u16> folders(const manifest& m);

} // namespace ntfs_test
