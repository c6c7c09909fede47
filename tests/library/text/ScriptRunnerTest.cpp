/*
 * Runs small scripts through one helper and checks what comes back: values as typed descriptors,
 * failures as a reason in words. The second test also shows that a script finds none of the host
 * objects it asks for and that a time limit ends a script that would not end itself.
 */
#include "library/text/ScriptRunner.h"

#include <gtest/gtest.h>

namespace lustrava {

namespace {

// A source that gives no script becomes an ordinary failure here, so callers check one Result for
// both steps.
Result<ScriptDescriptor> run(const QString &source,
                             std::chrono::milliseconds limit = Script::defaultTimeLimit)
{
    const auto script = Script::initWithSource(source);
    if (!script)
        return Failure { "no script" };
    return script->executeAndReturnError(limit);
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
    // The list holds itself as its second item, so converting it has to stop somewhere; two items
    // are expected all the same.
    const auto cyclic = run("var a = [1]; a.push(a); a");
    ASSERT_TRUE(cyclic);
    EXPECT_EQ(cyclic->numberOfItems(), 2);
    EXPECT_FALSE(Script::initWithSource(QString()));
}

TEST(ScriptRunner, FailuresAndConfinement)
{
    const auto syntax = run("syntax error here");
    EXPECT_FALSE(syntax);
    EXPECT_TRUE(syntax.reason().contains("SyntaxError")) << syntax.reason().toStdString();
    for (const char *nothing : { "null", "undefined" }) {
        const auto none = run(nothing);
        EXPECT_FALSE(none) << nothing;
        EXPECT_FALSE(none.reason().isEmpty()) << nothing;
    }
    // Nothing beyond the language: no modules, files, processes or network.
    EXPECT_EQ(run("[typeof require, typeof process, typeof XMLHttpRequest, typeof console, typeof Qt]")
                  ->descriptorAtIndex(1)
                  ->stringValue(),
              "undefined");
    // typeof gives the string undefined for a name that was never declared, where using the name
    // itself would throw.
    for (const char *global : { "require", "process", "XMLHttpRequest", "Qt", "console" })
        EXPECT_EQ(run(QString("typeof ") + global)->stringValue(), "undefined") << global;

    // The short limit replaces the default so that a loop without end costs the test about 50
    // milliseconds.
    const auto endless = run("while (true) {}", std::chrono::milliseconds(50));
    EXPECT_FALSE(endless);
    EXPECT_TRUE(endless.reason().contains("stopped")) << endless.reason().toStdString();
    // Reading the result runs script code too.
    const auto getter
        = run("Object.defineProperty([], 0, {get() { for (;;) {} }})", std::chrono::milliseconds(50));
    EXPECT_FALSE(getter);
    EXPECT_TRUE(getter.reason().contains("stopped")) << getter.reason().toStdString();
}

} // namespace

} // namespace lustrava
