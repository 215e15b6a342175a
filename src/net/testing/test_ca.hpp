#pragma once
// A certificate authority made fresh for one test run: nothing secret is committed.
// Files live in a private temporary folder that is removed with the object.
#include <filesystem>
#include <string>
#include <vector>

#include "core/testing/temp_dir.hpp"

namespace corvane::net::testing_http {

struct TestCertificate {
  std::filesystem::path cert_file;  // PEM server certificate
  std::filesystem::path key_file;   // PEM private key
};

class TestCa {
 public:
  explicit TestCa(std::string common_name = "Corvane Test CA");
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  // PEM certificate of this authority, for `HttpSettings::ca_file`.
  const std::filesystem::path& ca_file() const { return ca_file_; }
  const std::filesystem::path& folder() const { return folder_.path(); }

  // A server certificate signed by this authority for the given DNS names
  // (and the address 127.0.0.1), valid from an hour ago for a day.
  TestCertificate issue(const std::vector<std::string>& host_names);

 private:
  testing::TempDir folder_{"corvane-ca"};
  std::filesystem::path ca_file_;
  void* key_ = nullptr;   // EVP_PKEY*
  void* cert_ = nullptr;  // X509*
  int issued_ = 0;
};

}  // namespace corvane::net::testing_http
