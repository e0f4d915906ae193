#include "window_art.h"

#include <QByteArray>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <stdexcept>

namespace shell {

QCursor LoadCursorFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("File not found: " + path);
    const QByteArray bytes = file.readAll();
    QPixmap pixmap;
    if (!pixmap.loadFromData(bytes) || pixmap.isNull()) {
        throw std::runtime_error("Invalid picture: " + path);
    }
    // A cursor file keeps its hot spot in its first directory entry.
    int hotX = -1, hotY = -1;
    if (bytes.size() >= 22 && bytes[2] == 2 && bytes[3] == 0) {
        auto word = [&bytes](int at) {
            return static_cast<unsigned char>(bytes[at]) |
                   (static_cast<unsigned char>(bytes[at + 1]) << 8);
        };
        hotX = word(10);
        hotY = word(12);
    }
    return QCursor(pixmap, hotX, hotY);
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 16.0;
        p.setPen(QPen(QColor(30, 90, 60), s));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5 * s, 1.5 * s, 13 * s, 13 * s));
        p.fillRect(QRectF(2 * s, 2 * s, 12 * s, 3 * s), QColor(46, 139, 87));
        p.setPen(QPen(QColor(150, 150, 150), s * 0.5));
        for (int i = 1; i < 3; ++i)
            p.drawLine(QPointF(2 * s, (5 + i * 3) * s), QPointF(14 * s, (5 + i * 3) * s));
        p.drawLine(QPointF(6 * s, 5 * s), QPointF(6 * s, 14 * s));
        p.setPen(QPen(QColor(200, 60, 40), 1.5 * s));
        p.drawLine(QPointF(8 * s, 10 * s), QPointF(13 * s, 10 * s));
        p.drawLine(QPointF(11 * s, 8 * s), QPointF(13 * s, 10 * s));
        p.drawLine(QPointF(11 * s, 12 * s), QPointF(13 * s, 10 * s));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace shell
