/*
 * Makes a P-256 key and a self-signed certificate in memory with OpenSSL, writes the certificate
 * as PEM into a new temporary folder, and builds TLS server contexts from the same key and
 * certificate. The constructor fills in every field and extension before it signs, because the
 * signature covers them. Checked steps go through require, which prints the failed call and
 * aborts.
 */
#include "support/test_certificate.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vespolin::test_support {
namespace {

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "test certificate: %s failed\n", what);
  std::abort();
}

// The certificate is passed as both issuer and subject, as it signs itself. X509_add_ext stores a
// copy (-1 appends it), so the local extension is freed here.
void add_extension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  require(extension != nullptr, "X509V3_EXT_conf_nid");
  require(X509_add_ext(certificate, extension, -1) == 1, "X509_add_ext");
  X509_EXTENSION_free(extension);
}

}  // namespace

TestCertificate::TestCertificate() {
  key_ = EVP_EC_gen("P-256");
  require(key_ != nullptr, "EVP_EC_gen");

  certificate_ = X509_new();
  require(certificate_ != nullptr, "X509_new");
  // The version field counts from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(certificate_, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate_), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate_), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(certificate_);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(certificate_, name);
  X509_set_pubkey(certificate_, key_);
  add_extension(certificate_, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(certificate_, NID_key_usage, "critical,digitalSignature,keyCertSign");
  // Clients that connect by address check it against an IP entry here, not against the common
  // name.
  add_extension(certificate_, NID_subject_alt_name, "IP:127.0.0.1");
  require(X509_sign(certificate_, key_, EVP_sha256()) > 0, "X509_sign");

  // mkdtemp replaces the six X characters in place, so it needs a writable buffer.
  std::string folder_template = (std::filesystem::temp_directory_path() / "vespolin-test-ca-XXXXXX").string();
  require(::mkdtemp(folder_template.data()) != nullptr, "mkdtemp");
  folder_ = folder_template;
  ca_file_ = folder_ / "ca.pem";
  FILE* file = std::fopen(ca_file_.c_str(), "w");
  require(file != nullptr, "fopen");
  require(PEM_write_X509(file, certificate_) == 1, "PEM_write_X509");
  std::fclose(file);
}

TestCertificate::~TestCertificate() {
  X509_free(certificate_);
  EVP_PKEY_free(key_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// The context takes its own references to the certificate and key, so it may outlive this object.
SSL_CTX* TestCertificate::make_server_context() const {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  require(context != nullptr, "SSL_CTX_new");
  require(SSL_CTX_use_certificate(context, certificate_) == 1, "SSL_CTX_use_certificate");
  require(SSL_CTX_use_PrivateKey(context, key_) == 1, "SSL_CTX_use_PrivateKey");
  return context;
}

}  // namespace vespolin::test_support
