/*
 * Writes small PDF files by hand, renders them directly or through generate, and checks sizes,
 * colours and error messages; the last test covers only the search for the library file. PDFium is
 * found through an environment variable and stays bound for the life of the process, so the case
 * where it is missing has to run in a new process. The rendering tests are skipped when no library
 * is at hand.
 */
#include "thumbnail/pdf.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <vector>

#include "support/image_tools.h"
#include "support/temp_dir.h"
#include "thumbnail/generator.h"
#include "thumbnail/pdfium_locator.h"

namespace vespolin::thumbnail {
namespace {

using test_support::TempDir;
using test_support::write_file;

constexpr std::string_view kNotFound = "pdfium ライブラリが見つかりません (SKILLS.md 参照)";

// The PDFium library the tests use: the fetched one, else the copy the build puts beside the programs.
std::optional<std::filesystem::path> test_pdfium() {
  std::vector<std::filesystem::path> places;
  if (const char* deps = std::getenv("VESPOLIN_TEST_DEPS"))
    places.push_back(std::filesystem::path(deps) / "pdfium/libpdfium.so");
  std::error_code ignored;
  // Looks one folder above the one that holds the test program: for /build/tests/program that is
  // /build/libpdfium.so.
  places.push_back(std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path().parent_path() /
                   "libpdfium.so");
  for (const auto& place : places) {
    // With an error code, a place that does not exist simply counts as no match and the search
    // goes on.
    if (std::filesystem::is_regular_file(place, ignored)) return place;
  }
  return std::nullopt;
}

// A PDF with one page per media box (width and height in points), each with its
// upper half filled black, and a correct cross-reference table.
std::string pdf_with_pages(const std::vector<std::pair<double, double>>& pages) {
  std::vector<std::string> objects;
  std::string kids;
  // Objects 1 and 2 are the catalog and the page tree. Page i then takes two numbers, 3 + 2i for
  // the page and 4 + 2i for its drawing, so two pages are objects 3 and 5 with drawings 4 and 6.
  // The order of the push_back calls below must keep to this numbering.
  const size_t first_page = 3;
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(first_page + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    const auto [width, height] = pages[i];
    char box[64];
    std::snprintf(box, sizeof box, "[0 0 %.3f %.3f]", width, height);
    char drawing[96];
    // PDF coordinates start at the bottom left, so a rectangle from half the height upwards covers
    // the upper half. A 200 x 100 page gets "0 50.000 200.000 50.000 re".
    std::snprintf(drawing, sizeof drawing, "0 0 0 rg 0 %.3f %.3f %.3f re f", height / 2, width, height / 2);
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) + " /Contents " +
                      std::to_string(first_page + 2 * i + 1) + " 0 R >>");
    // The length counts the drawing alone, without the line breaks that set it off from the stream
    // keywords.
    objects.push_back("<< /Length " + std::to_string(std::string_view(drawing).size()) + " >>\nstream\n" + drawing +
                      "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, because the table must hold the byte position where the
    // object begins.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // The table also counts object 0, the head of the free list, hence the + 1: a one-page file has
  // 4 objects and 5 entries.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    // A cross-reference entry has a fixed size of 20 bytes, which is why the offset is padded to
    // 10 digits and a space precedes the line break.
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  // The number after startxref is the position of the xref keyword, through which a reader finds
  // the table.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

constexpr std::pair<double, double> kA4{595.276, 841.89};

// SetUp runs before each test and sets the variable again, which also undoes a test that pointed
// it at a missing file. After a skip the test body does not run, so the bodies may rely on
// library_ having a value.
class PdfThumbnails : public testing::Test {
 protected:
  void SetUp() override {
    library_ = test_pdfium();
    if (!library_) GTEST_SKIP() << "no PDFium library: run scripts/setup and build";
    ::setenv(kPdfiumEnvironmentVariable, library_->c_str(), 1);
  }

  std::optional<std::filesystem::path> library_;
  TempDir dir_;
};

TEST_F(PdfThumbnails, RendersTheFirstPage512PixelsWide) {
  write_file(dir_ / "a4.pdf", pdf_with_pages({kA4, {200, 100}}));
  auto page = pdf::render_first_page(dir_ / "a4.pdf");
  ASSERT_TRUE(page) << page.error().display();
  EXPECT_EQ(page->width(), 512u);
  // 841.89 * 512 / 595.276 = 724.1. The second page, 200 x 100, would come out 256 high, so the
  // height also shows which page was drawn.
  EXPECT_EQ(page->height(), 724u);
  // Upper half black, lower half white, opaque: the page is drawn on white and the colours are RGBA.
  const uint8_t* top = page->row(100) + 256 * 4;
  const uint8_t* bottom = page->row(600) + 256 * 4;
  // Rows 100 and 600 lie on either side of the middle at 362, and column 256 is the centre, at 4
  // bytes a pixel.
  EXPECT_TRUE(top[0] < 16 && top[1] < 16 && top[2] < 16 && top[3] == 255);
  EXPECT_TRUE(bottom[0] > 240 && bottom[1] > 240 && bottom[2] > 240 && bottom[3] == 255);
}

TEST_F(PdfThumbnails, GenerateTakesThePdfBranchByExtension) {
  write_file(dir_ / "report.PDF", pdf_with_pages({kA4}));
  write_file(dir_ / "second.pdf", pdf_with_pages({{300, 300}}));
  ASSERT_TRUE(generate(dir_ / "report.PDF", dir_ / "thumbs/a.webp"));
  // Once bound, PDFium is not searched for again.
  ::setenv(kPdfiumEnvironmentVariable, (dir_ / "missing.so").c_str(), 1);
  auto second = generate(dir_ / "second.pdf", dir_ / "thumbs/b.webp");
  ASSERT_TRUE(second) << second.error().display();

  auto first = test_support::read_webp(dir_ / "thumbs/a.webp");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 512u);
  // Unlike a picture, a page is fitted by width alone, so its height may exceed 512.
  EXPECT_EQ(first->height, 724u);
  EXPECT_TRUE(first->lossy);
  auto square = test_support::read_webp(dir_ / "thumbs/b.webp");
  ASSERT_TRUE(square);
  EXPECT_EQ(square->height, 512u);
}

TEST_F(PdfThumbnails, FailuresNameTheirStep) {
  // A well-formed file whose page tree is empty: it opens, and fails only when the first page is
  // wanted.
  write_file(dir_ / "empty.pdf", pdf_with_pages({}));
  write_file(dir_ / "garbage.pdf", "this is not a PDF at all");
  // 100 x 4000 points: 512 x 20480 pixels, taller than a WebP picture can be.
  write_file(dir_ / "tall.pdf", pdf_with_pages({{100, 4000}}));
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"empty.pdf", "PDF にページがありません: the document has no pages"},
      {"garbage.pdf", "PDF を開けません: not a PDF file, or a damaged one"},
      {"missing.pdf", "PDF を開けません: No such file or directory (os error 2)"},
      {"tall.pdf",
       "PDF のレンダリングに失敗: the page would render 512 x 20480 pixels, taller than the 16383 a "
       "thumbnail can be"},
  };
  for (const auto& c : cases) {
    auto made = generate(dir_ / c.file, dir_ / "thumbs/item.webp");
    ASSERT_FALSE(made) << c.file;
    EXPECT_EQ(made.error().kind(), ErrorKind::Library);
    EXPECT_EQ(made.error().display(), c.message) << c.file;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "thumbs")) << c.file;
  }
}

// Runs in a fresh process, where PDFium is not bound yet; the exit code tells the step that failed.
int not_found_then_found(const std::filesystem::path& pdf, const std::filesystem::path& library) {
  ::setenv(kPdfiumEnvironmentVariable, (pdf.parent_path() / "missing.so").c_str(), 1);
  // The second attempt shows that a failed search can be repeated in the same process. Exit codes
  // 10 and 11 name the attempt that went wrong, 20 the final render with the real library.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto page = pdf::render_first_page(pdf);
    if (page || page.error().display() != kNotFound) return 10 + attempt;
  }
  ::setenv(kPdfiumEnvironmentVariable, library.c_str(), 1);
  return pdf::render_first_page(pdf) ? 0 : 20;
}

TEST_F(PdfThumbnails, NotFoundUntilTheLibraryIsThere) {
  // A library beside the program would be found even with the variable naming a missing file, so
  // the not-found message could not be provoked.
  if (locate_pdfium(std::nullopt, std::filesystem::read_symlink("/proc/self/exe").parent_path())) {
    GTEST_SKIP() << "a PDFium library lies beside the test program";
  }
  write_file(dir_ / "page.pdf", pdf_with_pages({kA4}));
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process: no binding inherited
  // In the threadsafe style the child runs this test again from its start, so it has its own
  // folder and PDF file by the time it gets here.
  EXPECT_EXIT(std::exit(not_found_then_found(dir_ / "page.pdf", *library_)), testing::ExitedWithCode(0), "");
}

TEST(LocatePdfium, SearchesTheVariableThenBesideTheProgram) {
  TempDir dir;
  const std::filesystem::path program = dir / "app/bin";
  const std::filesystem::path named = dir / "named.so";
  const std::filesystem::path beside = program / "libpdfium.so";
  const std::filesystem::path resources = program / "resources/pdfium/libpdfium.so";
  const std::filesystem::path bundle = dir / "app/Resources/resources/pdfium/libpdfium.so";
  // All candidates exist at first. Removing them one by one below shows which place is searched
  // next.
  for (const auto& file : {named, beside, resources, bundle}) {
    std::filesystem::create_directories(file.parent_path());
    write_file(file, "library");
  }
  std::filesystem::create_symlink(named, dir / "link.so");
  // This file does exist, so skipping it can only be due to the byte that is not UTF-8.
  const std::string invalid_utf8 = named.string() + "\xFF";
  std::filesystem::copy_file(named, invalid_utf8);

  EXPECT_EQ(locate_pdfium(named.string(), program), named);
  // The link is returned as given, not resolved to its target.
  EXPECT_EQ(locate_pdfium((dir / "link.so").string(), program), dir / "link.so");
  EXPECT_EQ(locate_pdfium((dir / "missing.so").string(), program), beside);
  EXPECT_EQ(locate_pdfium(dir.path().string(), program), beside) << "a folder is not a library file";
  EXPECT_EQ(locate_pdfium(invalid_utf8, program), beside) << "a value that is not UTF-8 is skipped";
  EXPECT_EQ(locate_pdfium(named.string(), std::nullopt), named);
  std::filesystem::remove(beside);
  EXPECT_EQ(locate_pdfium(std::nullopt, program), resources);
  std::filesystem::remove(resources);
  // Normalized before comparing, as the returned path may contain steps such as "..".
  EXPECT_EQ(locate_pdfium(std::nullopt, program).value().lexically_normal(), bundle);
  std::filesystem::remove(bundle);
  EXPECT_EQ(locate_pdfium(std::nullopt, program), std::nullopt);
  EXPECT_EQ(locate_pdfium((dir / "missing.so").string(), std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace vespolin::thumbnail
