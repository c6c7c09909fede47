#include "library/text/ScriptRunner.h"

#include <gtest/gtest.h>

namespace lustrava {

namespace {

std::optional<ScriptDescriptor> run(const QString &source, QString *error = nullptr,
                                    std::chrono::milliseconds limit = Script::defaultTimeLimit)
{
    const auto script = Script::initWithSource(source);
    return script ? script->executeAndReturnError(error, limit) : std::nullopt;
}

TEST(ScriptRunner, ResultsAsDescriptors)
{
    const auto list = run("['a', 2, true, [1], {}]");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->descriptorType(), ScriptDescriptor::Type::List);
    ASSERT_EQ(list->numberOfItems(), 5);
    EXPECT_EQ(list->descriptorAtIndex(1)->stringValue(), "a");
    EXPECT_EQ(list->descriptorAtIndex(2)->stringValue(), "2");
    EXPECT_EQ(list->descriptorAtIndex(3)->stringValue(), "true");
    EXPECT_EQ(list->descriptorAtIndex(4)->descriptorType(), ScriptDescriptor::Type::List);
    EXPECT_FALSE(list->descriptorAtIndex(5)->stringValue());
    EXPECT_FALSE(list->descriptorAtIndex(0)) << "items count from 1";
    EXPECT_FALSE(list->descriptorAtIndex(6));
    EXPECT_FALSE(list->stringValue());

    EXPECT_EQ(run("0.5 + 1")->stringValue(), "1.5");
    const auto cyclic = run("var a = [1]; a.push(a); a");
    ASSERT_TRUE(cyclic);
    EXPECT_EQ(cyclic->numberOfItems(), 2);
    EXPECT_FALSE(Script::initWithSource(QString()));
}

TEST(ScriptRunner, FailuresAndConfinement)
{
    QString error;
    EXPECT_FALSE(run("syntax error here", &error));
    EXPECT_TRUE(error.contains("SyntaxError")) << error.toStdString();
    EXPECT_FALSE(run("null", &error));
    EXPECT_FALSE(run("undefined", &error));
    // Nothing beyond the language: no modules, files, processes or network.
    EXPECT_EQ(run("[typeof require, typeof process, typeof XMLHttpRequest, typeof console, typeof Qt]")
                  ->descriptorAtIndex(1)
                  ->stringValue(),
              "undefined");
    for (const char *global : { "require", "process", "XMLHttpRequest", "Qt", "console" })
        EXPECT_EQ(run(QString("typeof ") + global)->stringValue(), "undefined") << global;

    EXPECT_FALSE(run("while (true) {}", &error, std::chrono::milliseconds(50)));
    EXPECT_TRUE(error.contains("stopped")) << error.toStdString();
    // Reading the result runs script code too.
    EXPECT_FALSE(
        run("Object.defineProperty([], 0, {get() { for (;;) {} }})", &error, std::chrono::milliseconds(50)));
    EXPECT_TRUE(error.contains("stopped")) << error.toStdString();
}

} // namespace

} // namespace lustrava
