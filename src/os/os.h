// The platform layer: the operating-system operations the engine uses, in the
// project's own types.
//
// Each function stands for the Win32 operation it is named after and keeps its
// meaning: the same inputs, the same outcomes and the same error codes (read
// with os::get_last_error after a failure, Win32 numbering). Two backends
// implement this header and CMake links exactly one of them:
//   win32/  the real API, for welvo.exe and the Windows test tier;
//   sim/    an in-memory Windows, for the host test tier.
// No logic lives here: no catalogue, no protected paths, no walking.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// ---------------------------------------------------------------- handles --

using handle = void*; // file, find and thread handles
inline handle const invalid_handle = reinterpret_cast<handle>(~uintptr_t(0));

struct hkey_tag;
using hkey = hkey_tag*; // registry key: a predefined root or an opened key
inline hkey const hkey_current_user = reinterpret_cast<hkey>(uintptr_t(0x80000001u));
inline hkey const hkey_local_machine = reinterpret_cast<hkey>(uintptr_t(0x80000002u));

// ------------------------------------------------------------ error codes --

inline constexpr uint32_t error_success = 0;
inline constexpr uint32_t error_file_not_found = 2;
inline constexpr uint32_t error_path_not_found = 3;
inline constexpr uint32_t error_access_denied = 5;
inline constexpr uint32_t error_invalid_handle = 6;
inline constexpr uint32_t error_not_enough_memory = 8;
inline constexpr uint32_t error_no_more_files = 18;
inline constexpr uint32_t error_crc = 23;
inline constexpr uint32_t error_handle_eof = 38;
inline constexpr uint32_t error_sharing_violation = 32;
inline constexpr uint32_t error_not_supported = 50;
inline constexpr uint32_t error_file_exists = 80;
inline constexpr uint32_t error_invalid_parameter = 87;
inline constexpr uint32_t error_disk_full = 112;
inline constexpr uint32_t error_insufficient_buffer = 122;
inline constexpr uint32_t error_invalid_name = 123;
inline constexpr uint32_t error_dir_not_empty = 145;
inline constexpr uint32_t error_already_exists = 183;
inline constexpr uint32_t error_filename_exced_range = 206;
inline constexpr uint32_t error_more_data = 234;
inline constexpr uint32_t error_no_more_items = 259;
inline constexpr uint32_t error_directory = 267;
inline constexpr uint32_t error_key_deleted = 1018;
inline constexpr uint32_t error_cant_access_file = 1920;
inline constexpr uint32_t error_cant_resolve_filename = 1921;

// ---------------------------------------------------------------- files --

inline constexpr uint32_t file_attribute_readonly = 0x1;
inline constexpr uint32_t file_attribute_hidden = 0x2;
inline constexpr uint32_t file_attribute_system = 0x4;
inline constexpr uint32_t file_attribute_directory = 0x10;
inline constexpr uint32_t file_attribute_archive = 0x20;
inline constexpr uint32_t file_attribute_normal = 0x80;
inline constexpr uint32_t file_attribute_reparse_point = 0x400;
inline constexpr uint32_t invalid_file_attributes = 0xFFFFFFFFu;

inline constexpr uint32_t io_reparse_tag_mount_point = 0xA0000003u; // junction
inline constexpr uint32_t io_reparse_tag_symlink = 0xA000000Cu;

// The find record, as WIN32_FIND_DATAW carries it. Times are FILETIME values
// (100-nanosecond intervals since 1601-01-01 UTC).
struct find_data {
    uint32_t attributes;
    uint64_t creation_time;
    uint64_t last_access_time;
    uint64_t last_write_time;
    uint32_t size_high;
    uint32_t size_low;
    uint32_t reserved0; // the reparse tag when attributes carry reparse_point
    uint32_t reserved1;
    char16_t name[260];
    char16_t alternate_name[14];
};

// GetFileAttributesExW, standard information level.
struct file_attribute_data {
    uint32_t attributes;
    uint64_t creation_time;
    uint64_t last_access_time;
    uint64_t last_write_time;
    uint32_t size_high;
    uint32_t size_low;
};

// GetFileInformationByHandle.
struct file_information {
    uint32_t attributes;
    uint64_t last_write_time;
    uint32_t volume_serial;
    uint32_t number_of_links;
    uint64_t file_index;
    uint64_t size;
};

uint32_t get_file_attributes(const char16_t* path);
bool get_file_attributes_ex(const char16_t* path, file_attribute_data* out);
bool set_file_attributes(const char16_t* path, uint32_t attributes);

// FindFirstFileW: full information, short names included.
handle find_first_file(const char16_t* pattern, find_data* out);
// FindFirstFileExW with FindExInfoBasic, FindExSearchNameMatch, no filter and
// no additional flags (no short names are looked up).
handle find_first_file_ex_basic(const char16_t* pattern, find_data* out);
// The same with FIND_FIRST_EX_LARGE_FETCH: the same entries, fetched from
// the file system in larger batches.
handle find_first_file_ex_large_fetch(const char16_t* pattern, find_data* out);
bool find_next_file(handle find, find_data* out);
bool find_close(handle find);

// Access rights, sharing, dispositions and flags of CreateFileW.
inline constexpr uint32_t generic_read = 0x80000000u;
inline constexpr uint32_t generic_write = 0x40000000u;
inline constexpr uint32_t delete_access = 0x00010000u;
inline constexpr uint32_t file_read_attributes = 0x80u;
inline constexpr uint32_t file_write_attributes = 0x100u;
inline constexpr uint32_t file_share_read = 0x1;
inline constexpr uint32_t file_share_write = 0x2;
inline constexpr uint32_t file_share_delete = 0x4;
inline constexpr uint32_t create_new = 1;
inline constexpr uint32_t create_always = 2;
inline constexpr uint32_t open_existing = 3;
inline constexpr uint32_t open_always = 4;
inline constexpr uint32_t file_flag_backup_semantics = 0x02000000u;
inline constexpr uint32_t file_flag_open_reparse_point = 0x00200000u;
inline constexpr uint32_t file_flag_delete_on_close = 0x04000000u;
inline constexpr uint32_t file_begin = 0;
inline constexpr uint32_t file_current = 1;
inline constexpr uint32_t file_end = 2;

// CreateFileW without security attributes or template. invalid_handle on failure.
handle create_file(const char16_t* path, uint32_t access, uint32_t share, uint32_t disposition,
                   uint32_t flags_and_attributes);
bool close_handle(handle h);
bool read_file(handle h, void* buffer, uint32_t bytes, uint32_t* read);
bool write_file(handle h, const void* buffer, uint32_t bytes, uint32_t* written);
bool flush_file_buffers(handle h);
// SetEndOfFile: the file ends at the handle's position (cut or grown); the
// handle needs write access.
// https://learn.microsoft.com/en-us/windows/win32/api/fileapi/nf-fileapi-setendoffile
bool set_end_of_file(handle h);
bool get_file_size_ex(handle h, uint64_t* size);
bool set_file_pointer_ex(handle h, int64_t distance, uint32_t method, uint64_t* new_position);
bool get_file_information_by_handle(handle h, file_information* out);
// GetFileInformationByHandleEx with FileAttributeTagInfo: the attributes and,
// for a reparse point, its tag. Far cheaper than the full information where
// only the attributes are wanted.
bool get_file_attribute_tag_info(handle h, uint32_t* attributes, uint32_t* reparse_tag);
// GetFinalPathNameByHandleW with FILE_NAME_NORMALIZED | VOLUME_NAME_DOS: the
// length written (without the zero), the size needed when cap is too small,
// or 0 on failure. The text starts with \\?\ as on Windows.
uint32_t get_final_path_name_by_handle(handle h, char16_t* buffer, uint32_t cap);
// SetFileInformationByHandle with FileBasicInfo, changing only the attributes.
bool set_file_attributes_by_handle(handle h, uint32_t attributes);
// SetFileInformationByHandle with FileDispositionInfo.
bool set_file_delete_disposition(handle h, bool delete_file);
// SetFileTime: each time that is given (not null) is written, as a FILETIME
// value; the handle needs FILE_WRITE_ATTRIBUTES.
// https://learn.microsoft.com/en-us/windows/win32/api/fileapi/nf-fileapi-setfiletime
bool set_file_time(handle h, const uint64_t* creation, const uint64_t* last_access,
                   const uint64_t* last_write);

// GetFileInformationByHandleEx with FileStandardInfo.
struct file_standard_info {
    uint64_t size;
    uint32_t number_of_links;
    bool delete_pending;
    bool directory;
};
bool get_file_standard_info(handle h, file_standard_info* out);

// NtCreateFile opening (FILE_OPEN) `name` relative to the open directory
// `root`, so that nothing on the way to it is looked up by path again: a
// folder swapped for a link after `root` was opened cannot redirect the
// open. The call adds SYNCHRONIZE and FILE_SYNCHRONOUS_IO_NONALERT. Answers a
// Win32 error code (0: *out holds the handle).
inline constexpr uint32_t file_list_directory = 0x1;
inline constexpr uint32_t file_directory_file = 0x1;            // create option
inline constexpr uint32_t file_non_directory_file = 0x40;       // create option
inline constexpr uint32_t file_delete_on_close = 0x1000;        // create option
inline constexpr uint32_t file_open_for_backup_intent = 0x4000; // create option
inline constexpr uint32_t file_open_reparse_point = 0x200000;   // create option
uint32_t nt_create_file(handle root, const char16_t* name, uint32_t access, uint32_t share,
                        uint32_t create_options, handle* out);

// NtQueryInformationFile with FileInternalInformation: the file's 8-byte
// reference number on its volume, the same through every name (hard link)
// of the file. Answers a Win32 error code (0: *index holds it).
// https://learn.microsoft.com/en-us/windows-hardware/drivers/ddi/ntifs/ns-ntifs-_file_internal_information
uint32_t nt_query_file_index(handle h, uint64_t* index);

// One entry of a directory listed through its handle.
struct dir_entry {
    uint32_t attributes;
    uint32_t reparse_tag; // when attributes carry reparse_point
    uint64_t size;
    uint64_t last_write_time;
    char16_t name[256];
};
// GetFileInformationByHandleEx with FileIdBothDirectoryInfo (the restart
// class when `restart`): the next entries of a directory opened with
// file_list_directory, "." and ".." included, at most `cap` of them into
// out[]. False at the end (ERROR_NO_MORE_FILES) or on failure.
bool query_directory(handle dir, bool restart, dir_entry* out, uint32_t cap, uint32_t* count);

bool delete_file(const char16_t* path);
// CreateHardLinkW: a second name for an existing file on the same volume.
bool create_hard_link(const char16_t* new_path, const char16_t* existing);
// MoveFileExW without flags: renames within a volume, never replaces.
bool move_file(const char16_t* from, const char16_t* to);
// MoveFileExW with flags: with replace_existing an existing file at `to` is
// replaced in one step (never a folder, never a file open without
// FILE_SHARE_DELETE); with write_through it returns once the move is on disk.
inline constexpr uint32_t movefile_replace_existing = 0x1;
inline constexpr uint32_t movefile_write_through = 0x8;
bool move_file_ex(const char16_t* from, const char16_t* to, uint32_t flags);
bool remove_directory(const char16_t* path);
bool create_directory(const char16_t* path);

uint32_t get_last_error();
void set_last_error(uint32_t code);
// FormatMessageW of a system error code (from the system, no inserts), the
// closing line break taken off: the length written, 0 when the system has
// no text for the code or it does not fit.
uint32_t format_message(uint32_t code, char16_t* buffer, uint32_t cap);
// GetSystemTimeAsFileTime: now, as a FILETIME value.
uint64_t get_system_time_as_file_time();

// MultiByteToWideChar: the units written (the units needed when `out` is
// null), 0 on failure. With mb_err_invalid_chars a byte sequence that is not
// valid in the code page fails with ERROR_NO_UNICODE_TRANSLATION instead of
// becoming a replacement character.
inline constexpr uint32_t cp_acp = 0;
inline constexpr uint32_t mb_err_invalid_chars = 0x8;
inline constexpr uint32_t error_no_unicode_translation = 1113;
int32_t multi_byte_to_wide_char(uint32_t code_page, uint32_t flags, const char* bytes,
                                int32_t count, char16_t* out, int32_t cap);

// wine_get_version, which only Wine's ntdll exports: the version text under
// Wine, null on Windows. Wine shows a symbolic link that points at a file as
// the file itself (no reparse point), so a caller that must not follow such
// a link needs to know where it runs.
const char* wine_get_version();

// ---------------------------------------------------------- Recycle Bin --

inline constexpr uint32_t fo_delete = 3;
inline constexpr uint16_t fof_silent = 0x0004;
inline constexpr uint16_t fof_noconfirmation = 0x0010;
inline constexpr uint16_t fof_allowundo = 0x0040;
inline constexpr uint16_t fof_noerrorui = 0x0400;

// The fields of SHFILEOPSTRUCTW that the engine sets or reads; the others are
// zero (no owner window, no progress title).
struct sh_file_op {
    uint32_t func;
    const char16_t* from; // double-zero-terminated list
    const char16_t* to;
    uint16_t flags;
    int32_t any_operations_aborted; // written by the call
};
// SHFileOperationW: 0 on success, else the shell's error value.
int32_t sh_file_operation(sh_file_op* op);
// SHUpdateRecycleBinIcon: tells the shell the bin's contents changed.
void sh_update_recycle_bin_icon();

// The current user's SID in its text form ("S-1-5-21-..."), from the
// process token. False when it cannot be read or does not fit.
bool get_current_user_sid(char16_t* buffer, uint32_t cap);

// ---------------------------------------------------------- environment --

// ExpandEnvironmentStringsW: the size needed including the zero (larger than
// cap when it did not fit), 0 on failure.
uint32_t expand_environment_strings(const char16_t* src, char16_t* dst, uint32_t cap);
bool set_environment_variable(const char16_t* name, const char16_t* value);

// GetModuleFileNameW for the executable: the length written, 0 on failure.
uint32_t get_module_file_name(char16_t* buffer, uint32_t cap);

// SHGetFolderPathW with the current path type and no token; buffer of 260.
inline constexpr int32_t csidl_startup = 7;
// The user's local application data, C:\Users\<name>\AppData\Local
// (0x001C:
// https://docs.rs/windows-sys/0.45.0/windows_sys/Win32/UI/Shell/constant.CSIDL_LOCAL_APPDATA.html).
inline constexpr int32_t csidl_local_appdata = 0x1C;
int32_t sh_get_folder_path(int32_t csidl, char16_t* buffer);

// ------------------------------------------------------- known folders --

// A KNOWNFOLDERID, laid out as the GUID the shell takes.
struct guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

// The known folders the engine names, with the values of
// https://learn.microsoft.com/en-us/windows/win32/shell/knownfolderid
inline constexpr guid folderid_desktop = {
    0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};
inline constexpr guid folderid_documents = {
    0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
inline constexpr guid folderid_downloads = {
    0x374DE290, 0x123F, 0x4565, {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};
inline constexpr guid folderid_local_app_data = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
inline constexpr guid folderid_local_app_data_low = {
    0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};
inline constexpr guid folderid_music = {
    0x4BD8D571, 0x6D19, 0x48D3, {0xBE, 0x97, 0x42, 0x22, 0x20, 0x08, 0x0E, 0x43}};
inline constexpr guid folderid_pictures = {
    0x33E28130, 0x4E1E, 0x4676, {0x83, 0x5A, 0x98, 0x39, 0x5C, 0x3B, 0xC3, 0xBB}};
inline constexpr guid folderid_profile = {
    0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};
inline constexpr guid folderid_program_data = {
    0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};
inline constexpr guid folderid_public = {
    0xDFDF76A2, 0xC82A, 0x4D63, {0x90, 0x6A, 0x56, 0x44, 0xAC, 0x45, 0x73, 0x85}};
inline constexpr guid folderid_roaming_app_data = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
inline constexpr guid folderid_videos = {
    0x18989B1D, 0x99B5, 0x455B, {0x84, 0x1C, 0xAB, 0x7C, 0x74, 0xE4, 0xDD, 0xFC}};
// The user's other own folders: games' saves, favourites, contacts, links,
// saved searches, 3D objects, OneDrive, the camera roll, saved pictures,
// screenshots, programs installed for the user alone, and the shared
// profile's documents, desktop, downloads, music, pictures and videos.
inline constexpr guid folderid_saved_games = {
    0x4C5C32FF, 0xBB9D, 0x43B0, {0xB5, 0xB4, 0x2D, 0x72, 0xE5, 0x4E, 0xAA, 0xA4}};
inline constexpr guid folderid_favorites = {
    0x1777F761, 0x68AD, 0x4D8A, {0x87, 0xBD, 0x30, 0xB7, 0x59, 0xFA, 0x33, 0xDD}};
inline constexpr guid folderid_contacts = {
    0x56784854, 0xC6CB, 0x462B, {0x81, 0x69, 0x88, 0xE3, 0x50, 0xAC, 0xB8, 0x82}};
inline constexpr guid folderid_links = {
    0xBFB9D5E0, 0xC6A9, 0x404C, {0xB2, 0xB2, 0xAE, 0x6D, 0xB6, 0xAF, 0x49, 0x68}};
inline constexpr guid folderid_saved_searches = {
    0x7D1D3A04, 0xDEBB, 0x4115, {0x95, 0xCF, 0x2F, 0x29, 0xDA, 0x29, 0x20, 0xDA}};
inline constexpr guid folderid_objects_3d = {
    0x31C0DD25, 0x9439, 0x4F12, {0xBF, 0x41, 0x7F, 0xF4, 0xED, 0xA3, 0x87, 0x22}};
inline constexpr guid folderid_one_drive = { // FOLDERID_SkyDrive, FOLDERID_OneDrive
    0xA52BBA46,
    0xE9E1,
    0x435F,
    {0xB3, 0xD9, 0x28, 0xDA, 0xA6, 0x48, 0xC0, 0xF6}};
inline constexpr guid folderid_camera_roll = {
    0xAB5FB87B, 0x7CE2, 0x4F83, {0x91, 0x5D, 0x55, 0x08, 0x46, 0xC9, 0x53, 0x7B}};
inline constexpr guid folderid_saved_pictures = {
    0x3B193882, 0xD3AD, 0x4EAB, {0x96, 0x5A, 0x69, 0x82, 0x9D, 0x1F, 0xB5, 0x9F}};
inline constexpr guid folderid_screenshots = {
    0xB7BEDE81, 0xDF94, 0x4682, {0xA7, 0xD8, 0x57, 0xA5, 0x26, 0x20, 0xB8, 0x6F}};
inline constexpr guid folderid_user_program_files = {
    0x5CD7AEE2, 0x2219, 0x4A67, {0xB8, 0x5D, 0x6C, 0x9C, 0xE1, 0x56, 0x60, 0xCB}};
inline constexpr guid folderid_public_documents = {
    0xED4824AF, 0xDCE4, 0x45A8, {0x81, 0xE2, 0xFC, 0x79, 0x65, 0x08, 0x36, 0x34}};
inline constexpr guid folderid_public_desktop = {
    0xC4AA340D, 0xF20F, 0x4863, {0xAF, 0xEF, 0xF8, 0x7E, 0xF2, 0xE6, 0xBA, 0x25}};
inline constexpr guid folderid_public_downloads = {
    0x3D644C9B, 0x1FB8, 0x4F30, {0x9B, 0x45, 0xF6, 0x70, 0x23, 0x5F, 0x79, 0xC0}};
inline constexpr guid folderid_public_music = {
    0x3214FAB5, 0x9757, 0x4298, {0xBB, 0x61, 0x92, 0xA9, 0xDE, 0xAA, 0x44, 0xFF}};
inline constexpr guid folderid_public_pictures = {
    0xB6EBFB86, 0x6907, 0x413C, {0x9A, 0xF7, 0x4F, 0xC2, 0xAB, 0xF0, 0x7C, 0xC5}};
inline constexpr guid folderid_public_videos = {
    0x2400183A, 0x6185, 0x49FB, {0xA2, 0xD8, 0x4A, 0x39, 0x2A, 0x60, 0x2B, 0xA3}};

inline constexpr int32_t s_ok = 0;
inline constexpr int32_t e_fail = int32_t(0x80004005u);
inline constexpr int32_t e_invalidarg = int32_t(0x80070057u);
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER).
inline constexpr int32_t hresult_insufficient_buffer = int32_t(0x8007007Au);

// SHGetKnownFolderPath with no flags and no token. The shell's text is
// copied into `buffer` (cap units) and freed here. Answers the shell's
// HRESULT: S_OK, E_FAIL for a folder without a path, E_INVALIDARG for one this
// machine lacks; or HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) when the
// path does not fit. On failure `buffer` holds the empty text.
int32_t sh_get_known_folder_path(const guid& id, char16_t* buffer, uint32_t cap);

// ----------------------------------------------------- the Windows folder --

// GetSystemWindowsDirectoryW: the machine's shared Windows folder (never a
// user's private one under Terminal Services), whatever %WINDIR% says. The
// length written (without the zero), the size needed (with it) when cap is
// too small, 0 on failure.
// https://learn.microsoft.com/en-us/windows/win32/api/sysinfoapi/nf-sysinfoapi-getsystemwindowsdirectoryw
uint32_t get_system_windows_directory(char16_t* buffer, uint32_t cap);

// ------------------------------------------------------------- processes --

// The fields of PROCESSENTRY32W the engine reads.
// https://learn.microsoft.com/en-us/windows/win32/api/tlhelp32/ns-tlhelp32-processentry32w
struct process_entry {
    uint32_t process_id;
    uint32_t parent_process_id;
    char16_t exe_file[260]; // the image name only ("chrome.exe"), not its path
};
inline constexpr uint32_t th32cs_snapprocess = 0x2;
// CreateToolhelp32Snapshot: a snapshot of the processes running now (close
// it with close_handle). invalid_handle on failure.
// https://learn.microsoft.com/en-us/windows/win32/api/tlhelp32/nf-tlhelp32-createtoolhelp32snapshot
handle create_toolhelp32_snapshot(uint32_t flags, uint32_t process_id);
// Process32FirstW and Process32NextW: the snapshot's first and next process.
// False at the end (ERROR_NO_MORE_FILES) or on failure.
bool process32_first(handle snapshot, process_entry* out);
bool process32_next(handle snapshot, process_entry* out);
// ProcessIdToSessionId: the Remote Desktop session a process runs in. Fails
// (access denied) for processes the caller may not query, such as other
// users' and the system's.
// https://learn.microsoft.com/en-us/windows/win32/api/processthreadsapi/nf-processthreadsapi-processidtosessionid
bool process_id_to_session_id(uint32_t process_id, uint32_t* session_id);
// GetCurrentProcessId.
uint32_t get_current_process_id();

// ------------------------------------------------------ Restart Manager --
// https://learn.microsoft.com/en-us/windows/win32/api/restartmanager/

inline constexpr uint32_t cch_rm_session_key = 32;   // CCH_RM_SESSION_KEY
inline constexpr uint32_t cch_rm_max_app_name = 255; // CCH_RM_MAX_APP_NAME
inline constexpr uint32_t cch_rm_max_svc_name = 63;  // CCH_RM_MAX_SVC_NAME
inline constexpr uint32_t rm_service = 3;            // RM_APP_TYPE: a service
// The fields of RM_PROCESS_INFO the engine reads.
struct rm_process_info {
    uint32_t process_id;
    uint64_t process_start_time; // FILETIME, which tells a reused id apart
    char16_t app_name[cch_rm_max_app_name + 1];
    char16_t service_short_name[cch_rm_max_svc_name + 1];
    uint32_t application_type; // RM_APP_TYPE
};
// RmStartSession: a new session; `session_key` holds cch_rm_session_key + 1
// units. Each answers a Win32 error code (0: success).
uint32_t rm_start_session(uint32_t* session, char16_t* session_key);
// RmRegisterResources with files only (no processes, no services).
uint32_t rm_register_resources(uint32_t session, uint32_t file_count, const char16_t* const* files);
// RmGetList: the processes that hold the registered resources. With `cap`
// too small it answers ERROR_MORE_DATA and `needed` says how many there are.
uint32_t rm_get_list(uint32_t session, uint32_t* needed, uint32_t* count, rm_process_info* out,
                     uint32_t cap, uint32_t* reboot_reasons);
uint32_t rm_end_session(uint32_t session);

// ------------------------------------------------------------- version --

// The fields of RTL_OSVERSIONINFOW the engine reads.
struct os_version_info {
    uint32_t major_version;
    uint32_t minor_version;
    uint32_t build_number;
    uint32_t platform_id;
};
inline constexpr int32_t status_success = 0;
// RtlGetVersion: the real version of the running Windows, which no
// compatibility shim lowers. Answers an NTSTATUS (STATUS_SUCCESS).
int32_t rtl_get_version(os_version_info* out);

// ------------------------------------------------------ profile strings --

uint32_t get_private_profile_string(const char16_t* section, const char16_t* key,
                                    const char16_t* default_value, char16_t* buffer, uint32_t cap,
                                    const char16_t* file);
// A null `data` removes the section.
bool write_private_profile_section(const char16_t* section, const char16_t* data,
                                   const char16_t* file);
// A null `value` removes the key; a null `key` removes the section.
bool write_private_profile_string(const char16_t* section, const char16_t* key,
                                  const char16_t* value, const char16_t* file);

// ------------------------------------------------------------- registry --

inline constexpr uint32_t key_query_value = 0x0001;
inline constexpr uint32_t key_set_value = 0x0002;
inline constexpr uint32_t key_create_sub_key = 0x0004;
inline constexpr uint32_t key_enumerate_sub_keys = 0x0008;
inline constexpr uint32_t key_read = 0x20019;
inline constexpr uint32_t key_write = 0x20006;
inline constexpr uint32_t key_all_access = 0xF003F;
inline constexpr uint32_t key_wow64_64key = 0x0100;
inline constexpr uint32_t key_wow64_32key = 0x0200;

inline constexpr uint32_t reg_none = 0;
inline constexpr uint32_t reg_sz = 1;
inline constexpr uint32_t reg_expand_sz = 2;
inline constexpr uint32_t reg_binary = 3;
inline constexpr uint32_t reg_dword = 4;
inline constexpr uint32_t reg_multi_sz = 7;
inline constexpr uint32_t reg_qword = 11;

// All return a Win32 error code (0 on success), like the LONG of the API.
int32_t reg_open_key_ex(hkey root, const char16_t* subkey, uint32_t options, uint32_t sam,
                        hkey* out);
int32_t reg_create_key_ex(hkey root, const char16_t* subkey, uint32_t sam, hkey* out);
// name_len: in, the buffer's size in units; out, the name's length without zero.
int32_t reg_enum_key_ex(hkey key, uint32_t index, char16_t* name, uint32_t* name_len);
int32_t reg_enum_value(hkey key, uint32_t index, char16_t* name, uint32_t* name_len, uint32_t* type,
                       uint8_t* data, uint32_t* data_len);
// A null value name reads the default value. `type`, `data` and `data_len`
// may each be null; data_len is in bytes.
int32_t reg_query_value_ex(hkey key, const char16_t* value_name, uint32_t* type, uint8_t* data,
                           uint32_t* data_len);
int32_t reg_set_value_ex(hkey key, const char16_t* value_name, uint32_t type, const uint8_t* data,
                         uint32_t data_len);
int32_t reg_delete_value(hkey key, const char16_t* value_name);
int32_t reg_delete_tree(hkey root, const char16_t* subkey);
int32_t reg_close_key(hkey key);

// -------------------------------------------------------------- threads --

using thread_proc = uint32_t (*)(void* arg);
inline constexpr uint32_t wait_object_0 = 0;
inline constexpr uint32_t wait_timeout = 0x102;
inline constexpr uint32_t wait_failed = 0xFFFFFFFFu;
inline constexpr uint32_t infinite = 0xFFFFFFFFu;

// CreateThread, started at once; a stack_size of 0 takes the default.
// Null on failure.
handle create_thread(size_t stack_size, thread_proc proc, void* arg, uint32_t* thread_id);
uint32_t wait_for_single_object(handle h, uint32_t timeout_ms);
bool get_exit_code_thread(handle h, uint32_t* code);
void sleep(uint32_t ms);
// SwitchToThread: gives up the rest of the time slice without a timed wait.
void switch_to_thread();
uint32_t get_tick_count();

// A critical section: storage large enough for the platform's record.
struct critical_section {
    alignas(16) unsigned char opaque[64];
};
void initialize_critical_section(critical_section* cs);
void enter_critical_section(critical_section* cs);
void leave_critical_section(critical_section* cs);
void delete_critical_section(critical_section* cs);

} // namespace os
