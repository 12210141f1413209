// The test images in memory, a reader source over them that insists on
// whole aligned sectors, and an editor for the records of an image, for the
// malformed and the hand-made cases.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "manifest.h"
#include "ntfs/mft.h"

namespace ntfs_test {

using bytes = std::vector<uint8_t>;

// An image and its manifest from the folder the image fixture fills
// (WELVO_NTFS_IMAGES), loaded once per process. Null when missing.
struct image {
    std::shared_ptr<const bytes> data;
    manifest m;
};
const image* load_image(const char* name);

// Reads from bytes in memory, as a volume would be read: every request must
// be whole sectors on a sector boundary into aligned memory, or the read
// fails with ERROR_INVALID_PARAMETER and `misaligned` counts it.
struct memory_volume {
    const bytes* data;
    uint32_t sector;
    uint32_t misaligned = 0;
    std::vector<std::pair<uint64_t, uint32_t>> reads; // offset, length
    wv_ntfs_source source();
};

// Opens and reads a whole table from bytes; the error, and the table on
// success (freed by the caller with wv_ntfs_table_free).
uint32_t read_table(const bytes& data, uint32_t sector, wv_ntfs_table** out, uint64_t budget = 0,
                    const wv_ntfs_watch* watch = nullptr);

// Changes record `no` of an image's table: the update sequence is undone
// before `edit` sees the record and done again after, so only what `edit`
// changes changes. False when the record cannot be found.
bool edit_record(bytes* data, uint64_t no, const std::function<void(uint8_t* rec)>& edit);
// The same without undoing the update sequence: the record as on disk.
bool edit_raw(bytes* data, uint64_t no, const std::function<void(uint8_t* rec)>& edit);
// Where record `no` lies in the image, and the record size.
bool record_offset(const bytes& data, uint64_t no, uint64_t* offset, uint32_t* size);

// Offsets of the attribute of `type` (the n-th of that type) in a record
// whose update sequence is undone; 0 when there is none.
uint32_t find_attr(const uint8_t* rec, uint32_t type, int nth = 0);

// Drive `letter` of the simulated Windows as the image holds it (for the
// listing and the walk), the image behind it as its raw volume.
bool mirror(const image& img, char16_t letter, uint32_t sector = 512,
            uint64_t fail_from = ~uint64_t(0));

uint16_t get16(const uint8_t* p);
uint32_t get32(const uint8_t* p);
uint64_t get64(const uint8_t* p);
void put16(uint8_t* p, uint16_t v);
void put32(uint8_t* p, uint32_t v);
void put64(uint8_t* p, uint64_t v);

// A run list for the given runs (lcn, clusters), relative offsets as NTFS
// stores them, closed by a zero byte.
bytes encode_runs(const std::vector<std::pair<uint64_t, uint64_t>>& runs);

} // namespace ntfs_test
