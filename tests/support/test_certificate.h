// A self-signed certificate for 127.0.0.1, made fresh for a test: the server
// side serves TLS with it, the client side trusts the PEM file it writes.
#pragma once

#include <openssl/ssl.h>

#include <filesystem>

namespace vespolin::test_support {

class TestCertificate {
 public:
  // Aborts the test program when OpenSSL cannot make the key or certificate.
  TestCertificate();
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  // The certificate as a PEM file, to be trusted as the only authority.
  const std::filesystem::path& ca_file() const { return ca_file_; }
  // A server context presenting this certificate; the caller frees it.
  SSL_CTX* make_server_context() const;

 private:
  EVP_PKEY* key_ = nullptr;
  X509* certificate_ = nullptr;
  std::filesystem::path folder_;
  std::filesystem::path ca_file_;
};

}  // namespace vespolin::test_support
