#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace pandrel::test {

// Takes the place of the browser and the mail program while it lives, noting what they were asked
// to open.
class RecordingUrlHandler : public QObject {
    Q_OBJECT
public:
    RecordingUrlHandler();
    ~RecordingUrlHandler() override;
    QStringList opened;

public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

} // namespace pandrel::test
