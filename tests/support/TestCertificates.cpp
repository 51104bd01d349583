#include "tests/support/TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <stdexcept>

namespace kx::test {

namespace {

void Openssl(const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(QLatin1Char(' ')).toStdString() +
                                 " failed: " + p.readAll().toStdString() + p.errorString().toStdString());
}

QStringList NewKey(const QString& key) {
    return {QStringLiteral("-newkey"),
            QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes"),
            QStringLiteral("-keyout"),
            key};
}

} // namespace

TestCertificates MakeTestCertificates(const QString& folder) {
    TestCertificates c;
    const QString caKey = folder + QStringLiteral("/ca.key");
    c.CaFile = folder + QStringLiteral("/ca.pem");
    c.ServerKey = folder + QStringLiteral("/server.key");
    c.ServerCert = folder + QStringLiteral("/server.pem");
    c.UntrustedKey = folder + QStringLiteral("/untrusted.key");
    c.UntrustedCert = folder + QStringLiteral("/untrusted.pem");
    const QString csr = folder + QStringLiteral("/server.csr");
    const QString ext = folder + QStringLiteral("/server.ext");

    Openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + NewKey(caKey) +
            QStringList{QStringLiteral("-out"), c.CaFile, QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=Kestrix Test CA"),
                        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                        QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    Openssl(
        QStringList{QStringLiteral("req")} + NewKey(c.ServerKey) +
        QStringList{QStringLiteral("-out"), csr, QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    QFile f(ext);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n") < 0)
        throw std::runtime_error("cannot write " + ext.toStdString());
    f.close();
    Openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
             QStringLiteral("-CA"), c.CaFile, QStringLiteral("-CAkey"), caKey,
             QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), c.ServerCert, QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-extfile"), ext});
    Openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + NewKey(c.UntrustedKey) +
            QStringList{QStringLiteral("-out"), c.UntrustedCert, QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                        QStringLiteral("subjectAltName=IP:127.0.0.1")});
    return c;
}

} // namespace kx::test
