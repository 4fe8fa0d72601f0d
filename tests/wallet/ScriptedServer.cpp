#include "ScriptedServer.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace kox::test {

ScriptedServer::ScriptedServer() : server_(std::make_unique<QWebSocketServer>("scripted", QWebSocketServer::NonSecureMode))
{
    listen();
}

ScriptedServer::ScriptedServer(QSslConfiguration const& tls)
    : server_(std::make_unique<QWebSocketServer>("scripted", QWebSocketServer::SecureMode))
{
    server_->setSslConfiguration(tls);
    listen();
}

ScriptedServer::~ScriptedServer()
{
    // Aborting a client reports its disconnection, which would change the list under the loop.
    std::vector<QWebSocket*> clients;
    clients.swap(clients_);
    for (QWebSocket* client : clients) {
        client->disconnect(this);
        client->abort();
    }
    server_->close();
}

void ScriptedServer::listen()
{
    EXPECT_TRUE(server_->listen(QHostAddress::LocalHost, 0)) << server_->errorString().toStdString();
    connect(server_.get(), &QWebSocketServer::newConnection, this, &ScriptedServer::accept);
}

QUrl ScriptedServer::url() const
{
    return server_->serverUrl();
}

void ScriptedServer::accept()
{
    while (QWebSocket* client = server_->nextPendingConnection()) {
        ++connections_;
        client->setParent(this);
        clients_.push_back(client);
        connect(client, &QWebSocket::textMessageReceived, this, [this, client](QString const& text) {
            texts_ << text;
            if (onRequest)
                onRequest(*client, QJsonDocument::fromJson(text.toUtf8()).object());
        });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
            client->deleteLater();
        });
        if (onConnection)
            onConnection(*client);
    }
}

std::vector<QJsonObject> ScriptedServer::requests() const
{
    std::vector<QJsonObject> parsed;
    for (QString const& text : texts_)
        parsed.push_back(QJsonDocument::fromJson(text.toUtf8()).object());
    return parsed;
}

void ScriptedServer::sendToAll(QString const& text)
{
    for (QWebSocket* client : clients_)
        client->sendTextMessage(text);
}

void ScriptedServer::sendToAll(QJsonObject const& message)
{
    sendToAll(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void ScriptedServer::abortAll()
{
    for (QWebSocket* client : std::vector<QWebSocket*>(clients_))
        client->abort();
}

void ScriptedServer::closeAll()
{
    for (QWebSocket* client : std::vector<QWebSocket*>(clients_))
        client->close(QWebSocketProtocol::CloseCodeGoingAway);
}

QJsonObject replyTo(QJsonObject const& request, QJsonObject const& result)
{
    return {{"id", request.value("id")}, {"result", result}, {"status", "success"}, {"type", "response"}};
}

namespace {

template <typename T, void (*Free)(T*)>
struct Freed {
    void operator()(T* p) const { Free(p); }
};

QByteArray pemOf(BIO* bio)
{
    char* data = nullptr;
    long const size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<int>(size));
}

} // namespace

QSslConfiguration selfSignedTls()
{
    std::unique_ptr<EVP_PKEY, Freed<EVP_PKEY, EVP_PKEY_free>> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, Freed<X509, X509_free>> certificate(X509_new());
    EXPECT_TRUE(key && certificate);
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Freed<X509_EXTENSION, X509_EXTENSION_free>> altName(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1"));
    X509_add_ext(certificate.get(), altName.get(), -1);
    EXPECT_GT(X509_sign(certificate.get(), key.get(), EVP_sha256()), 0);

    std::unique_ptr<BIO, Freed<BIO, BIO_free_all>> certificateText(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, Freed<BIO, BIO_free_all>> keyText(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(certificateText.get(), certificate.get());
    PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(pemOf(certificateText.get())));
    tls.setPrivateKey(QSslKey(pemOf(keyText.get()), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

} // namespace kox::test
