#pragma once

// The full-size composites that saving and copying encode: a 6000 x 4000 photo's, and a text picture's
// (a transparent page with a few flat colours and soft edges, as the text road makes it).

#include "render/Compositor.h"

#include <sys/resource.h>

#include <QFont>
#include <QPainter>

#include "../BenchSupport.h"

namespace lustrava::bench {

inline const Bitmap &photoComposite()
{
    static const Bitmap made = reflectedImage(photoLikeBitmap(6000, 4000), FixedEnvironment::defaults());
    return made;
}

// The same tilted 35, the whole job's setting: 4058 x 10580, transparent wedges beside the picture.
inline const Bitmap &tiltedPhotoComposite()
{
    FixedEnvironment environment = FixedEnvironment::defaults();
    environment.setTiltSlider(35);
    static const Bitmap made = reflectedImage(photoLikeBitmap(6000, 4000), environment);
    return made;
}

inline Bitmap textLikeBitmap(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(h / 5);
    painter.setFont(font);
    const QColor colours[] = { Qt::white, QColor(220, 40, 50), QColor(30, 110, 230) };
    for (int line = 0; line < 4; ++line) {
        painter.setPen(colours[line % 3]);
        painter.drawText(QRect(0, line * h / 4, w, h / 4), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Reflections on a quiet lake %1").arg(line + 1));
    }
    painter.end();
    return Bitmap(image);
}

inline const Bitmap &textComposite()
{
    static const Bitmap made = reflectedImage(textLikeBitmap(4000, 1000), FixedEnvironment::defaults());
    return made;
}

// The process's CPU time over a benchmark's iterations, on every thread, in milliseconds per iteration:
// on a busy machine it shows the work that the wall-clock time hides behind other programs' turns.
class CpuClock
{
public:
    CpuClock() : m_start(now()) { }
    void report(benchmark::State &state) const
    {
        state.counters["cpu_ms"]
            = (now() - m_start) * 1e3 / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    }

private:
    static double now()
    {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }
    double m_start;
};

} // namespace lustrava::bench
