#include "platform/store/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/json_reader.h"
#include "platform/store/atomic_file.h"
#include "platform/store/unique_fd.h"

namespace pelmor::store {
namespace {

constexpr size_t MAX_PARSED_BYTES_PER_STORE_BYTE = 2;

std::string read_failure(const std::filesystem::path& path, std::string_view reason) {
    return "failed to read " + path.string() + ": " + std::string(reason);
}

// The file's bytes; none when it does not exist. Only a regular file (a symbolic link to one
// included) of at most MAX_STORE_FILE_BYTES is read: a FIFO would block the reader for ever and a
// device such as /dev/zero would never end.
Result<std::optional<std::string>> read_file(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer; for a regular file it changes nothing.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return fail_text(read_failure(path, std::strerror(errno)));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return fail_text(read_failure(path, std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        return fail_text(read_failure(path, "not a regular file"));
    const std::string too_large = "larger than " + std::to_string(MAX_STORE_FILE_BYTES / (1024 * 1024)) + " MiB";
    if (static_cast<uint64_t>(status.st_size) > MAX_STORE_FILE_BYTES)
        return fail_text(read_failure(path, too_large));
    std::string bytes;
    bytes.reserve(static_cast<size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail_text(read_failure(path, std::strerror(errno)));
        if (count == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(count));
        // The file may grow while it is read.
        if (bytes.size() > MAX_STORE_FILE_BYTES)
            return fail_text(read_failure(path, too_large));
    }
    return std::optional<std::string>(std::move(bytes));
}

std::string_view failed_step_text(WriteFailure::Step step) {
    switch (step) {
    case WriteFailure::Step::Create:
        return "failed to create";
    case WriteFailure::Step::Write:
        return "failed to write";
    case WriteFailure::Step::Sync:
        return "failed to sync";
    case WriteFailure::Step::Replace:
        break;
    }
    return "failed to replace";
}

}  // namespace

std::filesystem::path store_file_path(const std::filesystem::path& data_dir) { return data_dir / STORE_FILE_NAME; }

Result<StoreFile> StoreFile::load(const std::filesystem::path& path) {
    auto bytes = TRY(read_file(path));
    if (!bytes)
        return StoreFile(nlohmann::ordered_json::object());
    return parse(*bytes, path);
}

Result<StoreFile> StoreFile::parse(std::string_view text, const std::filesystem::path& path) {
    // The page keeps a few settings here: their parsed form is about their size. A file that
    // would take many times its size (a document of empty arrays takes 16) holds no settings,
    // and is refused before it costs that memory.
    const std::string failed = "failed to parse " + path.string() + ": ";
    if (auto nesting = json_reader::check_nesting(text); !nesting)
        return fail_text(failed + nesting.error().message);
    if (json_reader::estimate_parsed_bytes(text) > MAX_PARSED_BYTES_PER_STORE_BYTE * text.size() + json_reader::PARSED_BYTES_FLOOR)
        return fail_text(failed + "too large once parsed");
    auto entries = json_reader::parse_bounded<nlohmann::ordered_json>(text);
    if (!entries)
        return fail_text(failed + entries.error().message);
    if (!entries->is_object())
        return fail_text(failed + "the store must hold a JSON object");
    return StoreFile(std::move(entries).value());
}

Status<Error> StoreFile::save(const std::filesystem::path& path, const nlohmann::ordered_json& entries) {
    const std::string text = entries.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::ordered_json::error_handler_t::replace);
    std::error_code ignored;  // a folder that cannot be made fails the create below, with its reason
    std::filesystem::create_directories(path.parent_path(), ignored);
    // Only the page's settings live here: no one else need read them.
    auto written = write_file_atomically(path, text, 0600);
    if (written)
        return {};
    const WriteFailure& failure = written.error();
    return fail_text(std::string(failed_step_text(failure.step)) + " " + failure.path.string() + ": " + failure.reason());
}

std::optional<nlohmann::json> StoreFile::get(std::string_view key) const {
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return std::nullopt;
    // ordered_json and json share their text form; the copy keeps callers on the plain type.
    return nlohmann::json::parse(found->dump());
}

}  // namespace pelmor::store
