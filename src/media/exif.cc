// Reading a file's EXIF block into an ExifRecord: exiv2 for every container it
// knows (BMFF support switched on for HEIF and AVIF), and libheif for the HEIF
// files in which exiv2 finds no EXIF block; then the fields read from a record.
#include <libheif/heif.h>

#include <array>
#include <cstdio>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <mutex>

#include "media/exif.h"
#include "text/text.h"

namespace vespolin::media::exif {
namespace {

constexpr uint16_t kOrientationTag = 274;

// The XMP toolkit that exiv2 uses while reading a file's metadata is not
// thread-safe; exiv2 takes this lock around every use of it.
void lock_xmp_toolkit(void* mutex, bool lock) {
  if (lock) {
    static_cast<std::mutex*>(mutex)->lock();
  } else {
    static_cast<std::mutex*>(mutex)->unlock();
  }
}

void initialise_readers() {
  static std::once_flag once;
  std::call_once(once, [] {
    static std::mutex xmp_toolkit;
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize(lock_xmp_toolkit, &xmp_toolkit);
    Exiv2::enableBMFF(true);
    heif_init(nullptr);
  });
}

std::optional<ExifGroup> group_of(const Exiv2::Exifdatum& datum) {
  std::string group = datum.groupName();
  if (group == "Image") return ExifGroup::Tiff;
  if (group == "Photo") return ExifGroup::Exif;
  if (group == "GPSInfo") return ExifGroup::Gps;
  return std::nullopt;  // the preview image's directory, maker notes, ...
}

// ASCII bytes split at NUL characters; the terminating NUL ends the last piece.
std::vector<std::string> ascii_pieces(const Exiv2::Value& value) {
  std::vector<Exiv2::byte> bytes(static_cast<size_t>(value.size()));
  if (!bytes.empty()) value.copy(bytes.data(), Exiv2::littleEndian);
  std::string text(bytes.begin(), bytes.end());
  if (text.empty()) return {};
  if (text.back() == '\0') text.pop_back();
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t nul = text.find('\0', start);
    pieces.push_back(text.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
    if (nul == std::string::npos) return pieces;
    start = nul + 1;
  }
}

ExifField field_of(const Exiv2::Exifdatum& datum) {
  ExifField field;
  const Exiv2::Value& value = datum.value();
  switch (datum.typeId()) {
    case Exiv2::unsignedByte:
      field.type = ExifType::Byte;
      break;
    case Exiv2::unsignedShort:
      field.type = ExifType::Short;
      break;
    case Exiv2::unsignedLong:
      field.type = ExifType::Long;
      break;
    case Exiv2::unsignedRational:
      field.type = ExifType::Rational;
      break;
    case Exiv2::asciiString:
      field.type = ExifType::Ascii;
      break;
    default:
      return field;
  }
  if (field.type == ExifType::Ascii) {
    field.pieces = ascii_pieces(value);
  } else if (field.type == ExifType::Rational) {
    if (const auto* rationals = dynamic_cast<const Exiv2::URationalValue*>(&value)) {
      field.rationals.assign(rationals->value_.begin(), rationals->value_.end());
    }
  } else {
    for (long i = 0; i < value.count(); ++i) field.numbers.push_back(static_cast<uint32_t>(value.toLong(i)));
  }
  return field;
}

ExifRecord record_of(const Exiv2::ExifData& data) {
  ExifRecord record;
  for (const auto& datum : data) {
    if (auto group = group_of(datum)) record.set(*group, datum.tag(), field_of(datum));
  }
  return record;
}

Exiv2::ExifData read_with_exiv2(const std::filesystem::path& path) {
  // Through FileIo: ImageFactory::open(std::string) would take some paths for URLs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(path.string()));
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
#pragma GCC diagnostic pop
  if (image.get() == nullptr) return {};
  image->readMetadata();
  return image->exifData();
}

bool looks_like_heif(const std::filesystem::path& path) {
  std::array<uint8_t, 32> head{};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  size_t length = std::fread(head.data(), 1, head.size(), file);
  std::fclose(file);
  heif_filetype_result type = heif_check_filetype(head.data(), static_cast<int>(length));
  return type == heif_filetype_yes_supported || type == heif_filetype_yes_unsupported;
}

// The EXIF block of a HEIF file's primary image as libheif finds it. The block
// starts with a 4-byte big-endian offset from its end to the TIFF header.
Exiv2::ExifData read_with_libheif(const std::filesystem::path& path) {
  std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
  heif_image_handle* primary = nullptr;
  if (heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok ||
      heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) {
    return {};
  }
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(primary, heif_image_handle_release);
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) != 1) return {};
  std::vector<uint8_t> block(heif_image_handle_get_metadata_size(handle.get(), id));
  if (block.size() <= 4 || heif_image_handle_get_metadata(handle.get(), id, block.data()).code != heif_error_Ok) {
    return {};
  }
  size_t offset = 4 + ((size_t{block[0]} << 24) | (size_t{block[1]} << 16) | (size_t{block[2]} << 8) | block[3]);
  if (offset >= block.size()) return {};
  Exiv2::ExifData data;
  Exiv2::ExifParser::decode(data, block.data() + offset, static_cast<uint32_t>(block.size() - offset));
  return data;
}

// exiv2 reports damaged and unreadable files by throwing; neither has a value.
template <class Read>
Exiv2::ExifData empty_on_failure(Read read, const std::filesystem::path& path) {
  try {
    return read(path);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::optional<ExifRecord> read_exif(const std::filesystem::path& path) {
  initialise_readers();
  Exiv2::ExifData data = empty_on_failure(read_with_exiv2, path);
  if (data.empty() && looks_like_heif(path)) data = empty_on_failure(read_with_libheif, path);
  if (data.empty()) return std::nullopt;
  return record_of(data);
}

const ExifField* ExifRecord::find(ExifGroup group, uint16_t tag) const {
  auto found = fields_.find({group, tag});
  return found == fields_.end() ? nullptr : &found->second;
}

std::optional<uint16_t> read_orientation(const std::filesystem::path& path) {
  auto record = read_exif(path);
  return record ? orientation(*record) : std::nullopt;
}

std::optional<uint16_t> orientation(const ExifRecord& record) {
  const ExifField* field = record.find(ExifGroup::Tiff, kOrientationTag);
  if (field == nullptr || field->numbers.empty()) return std::nullopt;
  bool integral = field->type == ExifType::Byte || field->type == ExifType::Short || field->type == ExifType::Long;
  if (!integral) return std::nullopt;
  return static_cast<uint16_t>(field->numbers.front() & 0xFFFF);
}

std::optional<std::string_view> first_piece(const ExifRecord& record, ExifGroup group, uint16_t tag) {
  const ExifField* field = record.find(group, tag);
  if (field == nullptr || field->type != ExifType::Ascii || field->pieces.empty()) return std::nullopt;
  return field->pieces.front();
}

std::optional<std::string> ascii_field(const ExifRecord& record, uint16_t tag) {
  auto piece = first_piece(record, ExifGroup::Tiff, tag);
  if (!piece) return std::nullopt;
  // A piece holds no NUL (the pieces are split there), so trimming white space is all.
  std::string trimmed(text::trim_white_space(text::to_valid_utf8(*piece)));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace vespolin::media::exif
