#include "synoptic_files.hpp"

#include <fitsio.h>
#include <time.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace corvane::coronal_local::testing {

namespace {

Keywords apply(Keywords base, const Keywords& changes) {
  for (const auto& [key, value] : changes) {
    bool found = false;
    for (auto& [k, v] : base)
      if (k == key) {
        v = value;
        found = true;
      }
    if (!found) base.emplace_back(key, value);
  }
  return base;
}

std::string header_of(const Keywords& keywords) {
  std::vector<std::string> cards;
  for (const auto& [key, value] : keywords)
    if (value) cards.push_back(fits_card(key, *value));
  return fits_header(cards);
}

void check(int status, const char* what) {
  if (status != 0) throw std::runtime_error(std::string("CFITSIO ") + what + " failed: " + std::to_string(status));
}

}  // namespace

std::string utc_text(std::int64_t unix_seconds) {
  const time_t t = static_cast<time_t>(unix_seconds);
  struct tm tm {};
  gmtime_r(&t, &tm);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

std::string fits_card(std::string_view key, std::string_view value) {
  std::string card(key);
  card.resize(8, ' ');
  card += "= ";
  card += value;
  return fits_text_card(card);
}

std::string fits_text_card(std::string_view text) {
  std::string card(text.substr(0, 80));
  card.resize(80, ' ');
  return card;
}

std::string fits_header(const std::vector<std::string>& cards) {
  std::string out;
  for (const auto& c : cards) out += c;
  out += fits_text_card("END");
  out.resize((out.size() + 2879) / 2880 * 2880, ' ');
  return out;
}

std::string synoptic_body(std::string_view key, std::int64_t t, const Keywords& changes,
                          const Keywords& primary_changes) {
  const Keywords primary{{"SIMPLE", "T"}, {"BITPIX", "16"}, {"NAXIS", "0"}, {"EXTEND", "T"}};
  Keywords image{{"XTENSION", "'BINTABLE'"}, {"ZIMAGE", "T / compressed image"},
                 {"ZNAXIS1", "1024"},        {"ZNAXIS2", "1024"},
                 {"DATE-OBS", "'" + utc_text(t) + "'"}, {"QUALITY", "0"}};
  if (key == "hmi") {
    image.emplace_back("BUNIT", "'Gauss'");
  } else {
    image.emplace_back("WAVELNTH", std::string(key));
    image.emplace_back("EXPTIME", "2.000000 / seconds");
  }
  return header_of(apply(primary, primary_changes)) + header_of(apply(image, changes));
}

std::string rice_synoptic_file(std::string_view key, std::int64_t t, const std::filesystem::path& scratch) {
  const std::filesystem::path path = scratch / (std::string(key) + "-rice.fits");
  const std::string name = "!" + path.string();
  fitsfile* f = nullptr;
  int status = 0;
  fits_create_file(&f, name.c_str(), &status);
  check(status, "create");
  fits_set_compression_type(f, RICE_1, &status);
  long axes[2] = {1024, 1024};
  fits_create_img(f, SHORT_IMG, 2, axes, &status);
  check(status, "image");
  std::vector<short> pixels(1024 * 1024);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<short>((i * 7) % 300);
  fits_write_img(f, TSHORT, 1, static_cast<LONGLONG>(pixels.size()), pixels.data(), &status);
  std::string date = utc_text(t);
  fits_write_key(f, TSTRING, "DATE-OBS", date.data(), "observation time", &status);
  long quality = 0x40000000L;
  fits_write_key(f, TLONG, "QUALITY", &quality, nullptr, &status);
  if (key == "hmi") {
    char unit[] = "Gauss";
    fits_write_key(f, TSTRING, "BUNIT", unit, nullptr, &status);
  } else {
    long channel = std::stol(std::string(key));
    double exposure = 2.0;
    fits_write_key(f, TLONG, "WAVELNTH", &channel, nullptr, &status);
    fits_write_key(f, TDOUBLE, "EXPTIME", &exposure, nullptr, &status);
  }
  check(status, "keywords");
  fits_close_file(f, &status);
  check(status, "close");
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace corvane::coronal_local::testing
