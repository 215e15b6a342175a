/*
 * Builds throwaway certificates with OpenSSL and writes them as PEM files for TLS tests. The
 * constructor makes a P-256 key and a self-signed authority certificate, which stay in memory as
 * key_ and cert_ until the destructor frees them; issue() signs a new server certificate with them
 * on each call. Both kinds take the same path: new_cert fills in the basic fields, then come
 * issuer name and extensions, and the signature is last because it covers all of them. A failed
 * check() throws std::runtime_error.
 */
#include "net/testing/test_ca.hpp"

#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace corvane::net::testing_http {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

EVP_PKEY* new_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  check(key != nullptr, "key generation");
  return key;
}

// The context hands OpenSSL both certificates, since values such as "hash" and "keyid:always" are
// computed from them; the subject's public key must therefore be set first. X509_add_ext stores a
// copy, so ext is freed here whether or not adding worked.
void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  const int added = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  check(added == 1, "extension");
}

X509* new_cert(EVP_PKEY* subject_key, const std::string& common_name) {
  X509* cert = X509_new();
  check(cert != nullptr, "certificate");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  // With the top bit clear (0xff becomes 0x7f) the DER integer needs no extra leading zero byte to
  // stay positive.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, subject_key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                             -1, -1, 0);
  return cert;
}

// A null cert selects the key, which is written unencrypted. The fclose result counts too, because
// buffered data may fail to reach the disk only then.
void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  check(f != nullptr, "write file");
  bool ok = cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  ok = std::fclose(f) == 0 && ok;
  check(ok, "write PEM");
}

}  // namespace

TestCa::TestCa(std::string common_name) {
  ca_file_ = folder_ / "ca.pem";
  EVP_PKEY* key = new_key();
  key_ = key;
  X509* cert = new_cert(key, common_name);
  cert_ = cert;
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  add_ext(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
  add_ext(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  // issue() copies this identifier into its certificates through "keyid:always", so the authority
  // must carry it.
  add_ext(cert, cert, NID_subject_key_identifier, "hash");
  check(X509_sign(cert, key, EVP_sha256()) > 0, "sign");
  write_pem(ca_file_, cert, nullptr);
}

TestCa::~TestCa() {
  X509_free(static_cast<X509*>(cert_));
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

TestCertificate TestCa::issue(const std::vector<std::string>& host_names) {
  check(!host_names.empty(), "no host name");
  auto* ca_cert = static_cast<X509*>(cert_);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(new_key(), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(new_cert(key.get(), host_names.front()), X509_free);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca_cert));
  std::string san;
  for (const auto& host : host_names) san += "DNS:" + host + ",";
  san += "IP:127.0.0.1";
  add_ext(cert.get(), ca_cert, NID_subject_alt_name, san);
  add_ext(cert.get(), ca_cert, NID_basic_constraints, "critical,CA:FALSE");
  add_ext(cert.get(), ca_cert, NID_ext_key_usage, "serverAuth");
  add_ext(cert.get(), ca_cert, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(cert.get(), static_cast<EVP_PKEY*>(key_), EVP_sha256()) > 0, "sign");

  // The counter keeps the files of earlier calls intact: the first call writes server-1.pem and
  // server-1-key.pem.
  const std::string stem = "server-" + std::to_string(++issued_);
  TestCertificate out{folder_ / (stem + ".pem"), folder_ / (stem + "-key.pem")};
  write_pem(out.cert_file, cert.get(), nullptr);
  write_pem(out.key_file, nullptr, key.get());
  return out;
}

}  // namespace corvane::net::testing_http
