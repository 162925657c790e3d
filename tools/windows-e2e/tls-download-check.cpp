// Downloads one URL a number of times in a row over the SDK's TLS (Schannel on Windows), the way
// the client fetches an installer, and prints one JSON line per download: its size, its SHA-1
// and the error, if any. The service closes each connection after the body, which is when the
// end of a download can get lost in the TLS layer.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tls-download-check <url> <count>\n");
        return 2;
    }
    const QUrl url(QString::fromLocal8Bit(argv[1]));
    const int count = std::atoi(argv[2]);
    QNetworkAccessManager manager;
    for (int i = 0; i < count; ++i) {
        QNetworkRequest request(url);
        request.setTransferTimeout(15'000);
        QNetworkReply* reply = manager.get(request);
        QCryptographicHash sha1(QCryptographicHash::Sha1);
        qint64 size = 0;
        const auto take = [&] {
            const QByteArray chunk = reply->readAll();
            size += chunk.size();
            sha1.addData(chunk);
        };
        QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        take();
        QByteArray error = reply->error() == QNetworkReply::NoError ? QByteArray()
                                                                           : reply->errorString().toUtf8();
        std::printf("{\"size\":%lld,\"sha1\":\"%s\",\"error\":\"%s\"}\n", size, sha1.result().toHex().constData(),
                    error.replace('"', '\'').constData());
        std::fflush(stdout);
        reply->deleteLater();
    }
    return 0;
}
