#include "platform/dos/host_errors.h"

#include <cerrno>

#include <array>

namespace kalventor::dos {

namespace {

constexpr auto fnf = ErrorCode::fileNotFound;            // 53
constexpr auto pnf = ErrorCode::pathNotFound;            // 76
constexpr auto acc = ErrorCode::pathFileAccessError;     // 75
constexpr auto den = ErrorCode::permissionDenied;        // 70, write-protected or in use
constexpr auto bad = ErrorCode::badFileName;             // 64
constexpr auto tmf = ErrorCode::tooManyFiles;            // 67
constexpr auto ful = ErrorCode::diskFull;                // 61
constexpr auto dio = ErrorCode::deviceIoError;           // 57
constexpr auto nrd = ErrorCode::diskNotReady;            // 71
constexpr auto med = ErrorCode::diskMediaError;          // 72
constexpr auto dun = ErrorCode::deviceUnavailable;       // 68
constexpr auto dto = ErrorCode::deviceTimeout;           // 24
constexpr auto dft = ErrorCode::deviceFault;             // 25
constexpr auto pap = ErrorCode::outOfPaper;              // 27
constexpr auto ill = ErrorCode::illegalFunctionCall;     // 5
constexpr auto oom = ErrorCode::outOfMemory;             // 7

constexpr std::size_t operations = 9;
using Codes = std::array<ErrorCode, operations>;

struct Row {
    int hostError;
    Codes codes;
};

// Columns in the order of HostOperation:
//   drive  walk   read   open-w write  rd-io  delete print  command
// A missing file is fileNotFound (53) only where a file was asked for; a drive
// whose directory is gone is a drive without a disk, diskNotReady (71). A
// read-only file system is a write-protected disk, permissionDenied (70),
// except for delete, where DOS says pathFileAccessError (75). A
// printer that has run out of room is out of paper, as the parallel port driver
// says with ENOSPC.
constexpr std::array<Row, 25> table{{
    {EIO,          {nrd, dio, dio, dio, dio, dio, dio, dft, ill}},
    {ENOENT,       {nrd, pnf, fnf, pnf, pnf, dio, fnf, dun, ill}},
    {ENOTDIR,      {nrd, pnf, pnf, pnf, pnf, dio, pnf, dun, ill}},
    {ELOOP,        {nrd, pnf, acc, acc, acc, dio, acc, dun, ill}},
    {EXDEV,        {acc, pnf, acc, acc, acc, dio, acc, dun, ill}},
    {ENAMETOOLONG, {nrd, bad, bad, bad, bad, dio, bad, dun, ill}},
    {EACCES,       {acc, acc, acc, acc, den, dio, acc, dun, ill}},
    {EPERM,        {acc, acc, acc, acc, den, dio, acc, dun, ill}},
    {EROFS,        {acc, acc, acc, den, den, dio, acc, dun, ill}},
    {ETXTBSY,      {acc, acc, den, den, den, dio, acc, dun, ill}},
    {EBUSY,        {acc, acc, den, den, den, dio, acc, dun, ill}},
    {EISDIR,       {acc, acc, acc, acc, acc, dio, acc, dun, ill}},
    {ENOEXEC,      {acc, acc, acc, acc, acc, dio, acc, dun, ill}},
    {EMFILE,       {tmf, tmf, tmf, tmf, tmf, dio, tmf, dio, oom}},
    {ENFILE,       {tmf, tmf, tmf, tmf, tmf, dio, tmf, dio, oom}},
    {ENOSPC,       {ful, ful, ful, ful, ful, dio, ful, pap, oom}},
    {EDQUOT,       {ful, ful, ful, ful, ful, dio, ful, pap, oom}},
    {EFBIG,        {ful, ful, ful, ful, ful, dio, ful, pap, oom}},
    {ENOMEM,       {oom, oom, oom, oom, oom, oom, oom, dio, oom}},
    {EAGAIN,       {nrd, nrd, nrd, nrd, dio, dio, dio, dto, oom}},
    {ETIMEDOUT,    {nrd, nrd, nrd, nrd, dio, dio, dio, dto, oom}},
    {ENOMEDIUM,    {nrd, nrd, nrd, nrd, nrd, nrd, nrd, dun, ill}},
    {ENXIO,        {nrd, nrd, nrd, nrd, nrd, nrd, nrd, dun, ill}},
    {EUCLEAN,      {med, med, med, med, med, med, med, dft, ill}},
    {EBADMSG,      {med, med, med, med, med, med, med, dft, ill}},
}};

// Anything else: an I/O error of the device concerned, the printer's too.
// Opening a file to read answers deviceIoError (57) too, not fileNotFound (53):
// fileNotFound (53) makes the program offer to create the file, and that would
// replace a file that exists but cannot be read.
constexpr Codes otherwise{nrd, dio, dio, dio, dio, dio, dio, dio, ill};

}  // namespace

ErrorCode dosErrorFor(int hostError, HostOperation operation) noexcept {
    const auto column = static_cast<std::size_t>(operation);
    for (const auto& row : table)
        if (row.hostError == hostError) return row.codes[column];
    return otherwise[column];
}

void throwHostError(int hostError, HostOperation operation) { throw DosError(dosErrorFor(hostError, operation)); }

}  // namespace kalventor::dos
