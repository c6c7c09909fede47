/*
 * Replays the kept input files of each fuzz target as ordinary tests, so they run without a
 * fuzzer. The suite has one test per entry, and the entry's name serves as test name and as folder
 * name. A target reports a problem as text and success as an empty string.
 */
#include "FuzzEntries.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace lustrava::fuzz {

// Names the target in the test's output.
void PrintTo(const NamedEntry &entry, std::ostream *out)
{
    *out << entry.name;
}

} // namespace lustrava::fuzz

namespace {

using lustrava::fuzz::NamedEntry;

class FuzzRegression : public ::testing::TestWithParam<NamedEntry>
{
};

// Every seed and every input that once crashed a fuzzer still goes through soundly.
TEST_P(FuzzRegression, KeptInputsAreHandled)
{
    const NamedEntry entry = GetParam();
    int replayed = 0;
    for (const char *kind : { "corpus", "regressions" }) {
        // A folder that doesn't exist lists no files and raises no error, so a target may have no
        // regressions yet.
        const QDir dir(QStringLiteral(LUSTRAVA_SOURCE_DIR "/fuzz/%1/%2")
                           .arg(QLatin1String(kind), QLatin1String(entry.name)));
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files, QDir::Name)) {
            QFile file(info.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(info.filePath());
            const QByteArray data = file.readAll();
            const QString problem
                = entry.run(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
            EXPECT_TRUE(problem.isEmpty()) << qPrintable(info.filePath()) << ": " << qPrintable(problem);
            ++replayed;
        }
    }
    // Catches a misspelt or missing folder, which would otherwise pass with nothing replayed.
    EXPECT_GT(replayed, 0) << "no seeds for " << entry.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression, ::testing::ValuesIn(lustrava::fuzz::entries),
                         [](const ::testing::TestParamInfo<NamedEntry> &info) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits and underscores, so a new entry's name has to keep to that.
                             return std::string(info.param.name);
                         });

} // namespace
