#pragma once
// Certificates made at test time with the openssl command: a test certificate authority with a
// server certificate it signed for 127.0.0.1, and a self-signed certificate nobody trusts.

#include <QString>

namespace kx::test {

struct TestCertificates {
    QString CaFile;     // the authority's certificate (PEM)
    QString ServerCert; // signed by the authority, for 127.0.0.1 and localhost
    QString ServerKey;
    QString UntrustedCert; // self-signed, for 127.0.0.1
    QString UntrustedKey;
};

// Writes them into Folder; raises std::runtime_error with openssl's output when it fails.
TestCertificates MakeTestCertificates(const QString& folder);

} // namespace kx::test
