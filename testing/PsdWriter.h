#pragma once

// A small writer of Photoshop files for tests and fuzzing seeds: it lays out exactly the
// sections that the reader walks, with the caller in charge of every field (also wrong ones).

#include <QByteArray>

#include <utility>
#include <vector>

namespace lustrava::testing {

struct PsdFixture
{
    int version = 1; // 2: large document format (PSB)
    quint32 width = 0;
    quint32 height = 0;
    quint16 depth = 8;
    quint16 mode = 3; // 0 bitmap, 1 grayscale, 2 indexed, 3 RGB, 4 CMYK, 7 multichannel, 8 duotone, 9 Lab
    int headerChannels = -1; // the channel count in the header; -1: channels.size()
    std::vector<QByteArray> channels; // one plane each: height rows of psdRowBytes(), big-endian samples
    quint16 compression = 0; // 0 raw, 1 PackBits
    QByteArray colourModeData; // the 768-byte palette of an indexed picture
    std::vector<std::pair<quint16, QByteArray>> resources;
    QByteArray layerSection; // the contents of the layer and mask section
    bool imageData = true; // false: the file ends after the layer section
};

inline void putBigEndian(QByteArray &out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(value >> (8 * i) & 0xff));
}

inline qint64 psdRowBytes(int depth, quint32 width)
{
    return depth == 1 ? (qint64(width) + 7) / 8 : qint64(width) * (depth / 8);
}

// PackBits: runs of three or more equal bytes as repeats, everything else as literals.
inline QByteArray packBits(const QByteArray &row)
{
    QByteArray out;
    qsizetype i = 0;
    while (i < row.size()) {
        qsizetype run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 3) {
            out.append(char(1 - run));
            out.append(row[i]);
            i += run;
            continue;
        }
        qsizetype literal = 0;
        while (i + literal < row.size() && literal < 128) {
            const qsizetype at = i + literal;
            if (at + 2 < row.size() && row[at] == row[at + 1] && row[at] == row[at + 2])
                break;
            ++literal;
        }
        out.append(char(literal - 1));
        out.append(row.mid(i, literal));
        i += literal;
    }
    return out;
}

inline QByteArray writePsd(const PsdFixture &f)
{
    const int lengthBytes = f.version == 2 ? 8 : 4;
    const int channels = f.headerChannels >= 0 ? f.headerChannels : int(f.channels.size());
    QByteArray out("8BPS");
    putBigEndian(out, quint64(f.version), 2);
    out.append(6, '\0');
    putBigEndian(out, quint64(channels), 2);
    putBigEndian(out, f.height, 4);
    putBigEndian(out, f.width, 4);
    putBigEndian(out, f.depth, 2);
    putBigEndian(out, f.mode, 2);

    putBigEndian(out, quint64(f.colourModeData.size()), 4);
    out.append(f.colourModeData);

    QByteArray resources;
    for (const auto &[id, data] : f.resources) {
        resources.append("8BIM");
        putBigEndian(resources, id, 2);
        resources.append(2, '\0'); // empty name, padded to even
        putBigEndian(resources, quint64(data.size()), 4);
        resources.append(data);
        if (data.size() % 2)
            resources.append('\0');
    }
    putBigEndian(out, quint64(resources.size()), 4);
    out.append(resources);

    putBigEndian(out, quint64(f.layerSection.size()), lengthBytes);
    out.append(f.layerSection);

    if (!f.imageData)
        return out;
    putBigEndian(out, f.compression, 2);
    if (f.compression != 1) {
        for (const QByteArray &plane : f.channels)
            out.append(plane);
        return out;
    }
    const qint64 rowBytes = psdRowBytes(f.depth, f.width);
    QByteArray counts;
    QByteArray rows;
    for (const QByteArray &plane : f.channels) {
        for (quint32 y = 0; y < f.height; ++y) {
            const QByteArray packed = packBits(plane.mid(qsizetype(y * rowBytes), qsizetype(rowBytes)));
            putBigEndian(counts, quint64(packed.size()), f.version == 2 ? 4 : 2);
            rows.append(packed);
        }
    }
    return out + counts + rows;
}

// A layer and mask section holding only a layer count; a negative count says that the first
// extra channel of the merged image is its transparency.
inline QByteArray layerCountSection(qint16 count, int version = 1)
{
    QByteArray info;
    putBigEndian(info, quint16(count), 2);
    QByteArray section;
    putBigEndian(section, quint64(info.size()), version == 2 ? 8 : 4);
    section.append(info);
    putBigEndian(section, 0, 4); // global layer mask
    return section;
}

// Resource 1057, version information, with its "has real merged data" flag.
inline std::pair<quint16, QByteArray> versionInfoResource(bool hasRealMergedData)
{
    QByteArray data;
    putBigEndian(data, 1, 4);
    data.append(char(hasRealMergedData ? 1 : 0));
    putBigEndian(data, 0, 4); // empty writer name
    putBigEndian(data, 0, 4); // empty reader name
    putBigEndian(data, 1, 4);
    return { 1057, data };
}

} // namespace lustrava::testing
