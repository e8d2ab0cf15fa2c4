/*
 * Checks how history entries are made from a cleaning result, written as JSON and read back. A
 * fixed entry and its exact bytes pin the stored form, and most rejection cases spoil one member
 * of that entry and expect the whole document to be refused. The encoder is compared with Qt's
 * JSON writer, and the single-entry reader with the list reader, on large, ill-formed and unusual
 * input. Times are stored as seconds from the start of 2001 in UTC, so the helpers count from that
 * date too.
 */
#include "HistoryStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "EngineText.h"
#include "TestSupport.h"

using namespace orvane;

namespace {

// 2001-01-01 00:00:00 UTC plus the given milliseconds.
QDateTime referencePlus(qint64 msecs) {
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addMSecs(msecs);
}

// Has to change together with sampleJson, which spells out the same values: 10500 ms after the
// reference date is written there as 10.5, and the lower-case id as upper case.
CleanHistoryEntry sampleEntry() {
    CleanHistoryEntry entry;
    entry.id = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    entry.setTexts("https://example.com/a?utm_source=x", "https://example.com/a");
    entry.removedCount = 1;
    entry.removedParameterNames = {QStringLiteral("utm_source")};
    entry.cleanedAt = referencePlus(10500);
    return entry;
}

// The members stand in alphabetical order, as a QJsonObject would write them, and every slash is
// escaped. The comparison is byte for byte, so order and spacing matter here.
const char* const sampleJson =
    R"([{"cleanedAt":10.5,"cleanedText":"https:\/\/example.com\/a","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
    R"("originalText":"https:\/\/example.com\/a?utm_source=x","removedCount":1,"removedParameterNames":["utm_source"]}])";

// One stored object in the written form, to be spoiled by a test.
QJsonObject sampleObject() {
    return QJsonDocument::fromJson(encodeHistory({sampleEntry()})).array().first().toObject();
}

// Qt's writer leaves slashes unescaped, so the documents built here differ in that from what
// encodeHistory writes. A rejection must therefore come from the spoiled member, not from the
// slashes; the lower-case id test shows that such a document is otherwise accepted.
QByteArray documentOf(const QList<QJsonObject>& objects) {
    QJsonArray array;
    for (const QJsonObject& object : objects) array.append(object);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

}  // namespace

// Both links lose a utm_source, so the count is 2 and the name is listed twice: names are neither
// merged nor sorted. The last check makes a second entry from the same result and time, which must
// still get an id of its own.
TEST(HistoryEntryTest, FromResultKeepsNamesInOrderWithDuplicates) {
    LinkCleaningResult result;
    result.originalText = "see https://a.example/?utm_source=x&id=1 and https://b.example/?utm_source=y";
    result.cleanedText = "see https://a.example/?id=1 and https://b.example/";
    result.removedItems = {{"utm_source", "x"}, {"utm_source", "y"}};
    const QDateTime at = referencePlus(123);

    const CleanHistoryEntry entry = CleanHistoryEntry::fromResult(result, at);
    EXPECT_EQ(entry.originalText(), result.originalText);
    EXPECT_EQ(entry.cleanedText(), result.cleanedText);
    EXPECT_EQ(entry.removedCount, 2);
    EXPECT_EQ(entry.removedParameterNames, (QStringList{"utm_source", "utm_source"}));
    EXPECT_EQ(entry.cleanedAt, at);
    EXPECT_FALSE(entry.id.isNull());
    EXPECT_NE(CleanHistoryEntry::fromResult(result, at).id, entry.id);
}

TEST(HistoryEntryTest, WritesCompactJsonWithEscapedSlashesUpperCaseIdAndReferenceDateSeconds) {
    EXPECT_EQ(encodeHistory({sampleEntry()}), QByteArray(sampleJson));
    EXPECT_EQ(encodeHistory({}), QByteArray("[]"));
}

TEST(HistoryEntryTest, ReadsEscapedAndPlainSlashesAlike) {
    QByteArray plain(sampleJson);
    plain.replace("\\/", "/");
    // Guards the test itself: had the replacement matched nothing, both decodings below would read
    // the same bytes and prove nothing about plain slashes.
    ASSERT_FALSE(plain.contains("\\/"));
    const QList<CleanHistoryEntry> expected{sampleEntry()};
    EXPECT_EQ(decodeHistory(QByteArray(sampleJson)), expected);
    EXPECT_EQ(decodeHistory(plain), expected);
}

TEST(HistoryEntryTest, RoundTripKeepsEveryFieldAndTheOrder) {
    CleanHistoryEntry older = sampleEntry();
    // Three times 365 days back plus 7 ms gives -94607999.993 seconds in the stored form, so the
    // sign and the milliseconds must both survive the trip through a floating-point number. The LL
    // suffix keeps the product in 64 bits; it would overflow a 32-bit int.
    older.cleanedAt = referencePlus(-86'400'000LL * 365 * 3 + 7);  // before the reference date
    // The text holds a backslash directly before a slash, which has to become an escaped backslash
    // followed by an escaped slash, or reading would lose one of them. The Berlin time is
    // 08:30:12.345 in UTC; QDateTime compares the instant, so the zone itself need not come back.
    CleanHistoryEntry newer = CleanHistoryEntry::fromResult(
        LinkCleaningResult{"\"Zitat\" \\/ https://bücher.example/ü?fbclid=1&fbclid=2 \u2028 zeile",
                           "\"Zitat\" \\/ https://bücher.example/ü \u2028 zeile",
                           {{"fbclid", "1"}, {"fbclid", "2"}}},
        QDateTime(QDate(2026, 3, 14), QTime(9, 30, 12, 345), QTimeZone("Europe/Berlin")));
    // The count stays at 2 while the list now has three names, so reading must not insist that the
    // two agree.
    newer.removedParameterNames.append(QString());  // an empty name is kept too

    const QList<CleanHistoryEntry> entries{newer, older};
    const QByteArray json = encodeHistory(entries);
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_EQ(decodeHistory(json), entries);
}

// Only a cleaning that unwrapped a link says so: every other entry is stored as before.
TEST(HistoryEntryTest, AnUnwrappedCleaningIsStoredAsSuchAndReadByBothReaders) {
    // Nothing is removed here, only unwrapped: the flag has to come from unwrappedLinks, as the
    // count is 0.
    LinkCleaningResult result{
        "https://www.google.com/url?q=https%3A%2F%2Fshop.example%2F", "https://shop.example/", {}};
    result.unwrappedLinks = {{result.originalText, "https://shop.example/"}};
    CleanHistoryEntry entry = CleanHistoryEntry::fromResult(result, referencePlus(0));
    EXPECT_TRUE(entry.unwrapped);
    EXPECT_EQ(entry.removedCount, 0);
    const QByteArray stored = encodeHistoryEntry(entry);
    // The flag sorts after removedParameterNames, which makes it the last member, right before the
    // closing brace.
    EXPECT_TRUE(stored.endsWith(",\"unwrapped\":true}")) << stored.toStdString();
    EXPECT_EQ(decodeHistoryEntry(stored), entry);
    EXPECT_EQ(decodeHistory("[" + stored + "]"), QList<CleanHistoryEntry>{entry});

    EXPECT_FALSE(CleanHistoryEntry::fromResult(tests::threeParametersRemoved(), referencePlus(0)).unwrapped);
    EXPECT_FALSE(encodeHistory({sampleEntry()}).contains("unwrapped"));
    // The first form is valid JSON with a number where a boolean belongs, the second is not JSON
    // at all. Both must refuse the document instead of reading the flag as unset.
    for (const QByteArray& spoiled :
         {QByteArray(stored).replace("true", "1"), QByteArray(stored).replace("true", "tru")})
        EXPECT_FALSE(decodeHistory("[" + spoiled + "]")) << spoiled.toStdString();
}

TEST(HistoryEntryTest, LowerCaseIdIsTheSameUuid) {
    QJsonObject object = sampleObject();
    object.insert("id", QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    const auto entries = decodeHistory(documentOf({object}));
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->first().id, sampleEntry().id);
}

TEST(HistoryEntryTest, MissingMemberInAnyObjectRejectsTheWholeDocument) {
    for (const char* member :
         {"id", "originalText", "cleanedText", "removedCount", "removedParameterNames", "cleanedAt"}) {
        QJsonObject spoiled = sampleObject();
        spoiled.remove(QString::fromUtf8(member));
        // The spoiled object stands between two good ones, so a reader that skipped bad entries,
        // or stopped at the first one and kept the rest, would return a list and fail here.
        EXPECT_EQ(decodeHistory(documentOf({sampleObject(), spoiled, sampleObject()})), std::nullopt) << member;
    }
}

TEST(HistoryEntryTest, WrongTypeOrFormRejectsTheWholeDocument) {
    struct Case {
        const char* member;
        QJsonValue value;
    };
    // Some values are close to valid: 1.5 is a number but not a whole count, one list has a single
    // 3 among its strings, one id has the right length but ends in G, and the id in braces is a
    // form QUuid itself would read.
    const Case cases[] = {
        {"cleanedAt", QStringLiteral("2026-03-14T09:30:00Z")},
        {"cleanedAt", QJsonValue::Null},
        {"removedCount", QStringLiteral("1")},
        {"removedCount", 1.5},
        {"removedParameterNames", QStringLiteral("utm_source")},
        {"removedParameterNames", QJsonArray{QStringLiteral("utm_source"), 3}},
        {"originalText", 42},
        {"cleanedText", QJsonValue::Null},
        {"id", QStringLiteral("not-a-uuid")},
        {"id", QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FG")},
        {"id", QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")},
        {"id", 7},
    };
    for (const Case& c : cases) {
        QJsonObject spoiled = sampleObject();
        spoiled.insert(QString::fromUtf8(c.member), c.value);
        // The value is put in an array for the message because a QJsonDocument holds only an array
        // or an object at its top.
        EXPECT_EQ(decodeHistory(documentOf({sampleObject(), spoiled})), std::nullopt)
            << c.member << " " << QJsonDocument(QJsonArray{c.value}).toJson().toStdString();
    }
}

TEST(HistoryEntryTest, NonArrayDocumentsAreRejected) {
    for (const char* data : {"", "not json", "{}", "[1]", "[{}]", "null", "[{\"id\":\"x\"}", "\"[]\""}) {
        EXPECT_EQ(decodeHistory(QByteArray(data)), std::nullopt) << data;
    }
    // An empty array is a valid history without entries and must stay distinct from the nullopt of
    // an unreadable one.
    EXPECT_EQ(decodeHistory(QByteArray("[]")), QList<CleanHistoryEntry>());
}

TEST(HistoryEntryTest, ExtraMembersAndAnyMemberOrderAreAccepted) {
    // The unknown member "note" is passed over, and cleanedAt is written without a fraction: 1 is
    // one second, so 1000 ms after the reference date.
    const QByteArray json = R"([{"removedParameterNames":[],"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","note":true,)"
                            R"("cleanedText":"b","removedCount":0,"originalText":"a","cleanedAt":1}])";
    const auto entries = decodeHistory(json);
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->first().cleanedAt, referencePlus(1000));
    EXPECT_EQ(entries->first().originalText(), "a");
}

// The stored form as Qt's JSON writer gives it, every "/" then escaped: what
// the one-pass encoder must produce byte for byte.
QByteArray referenceEncoding(const CleanHistoryEntry& entry) {
    // The order of the inserts does not matter, as QJsonObject keeps its keys sorted. The flag for
    // unwrapped links is not written, so this reference fits only entries without it.
    QJsonObject object;
    object.insert(QStringLiteral("id"), entry.id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(QStringLiteral("originalText"), fromEngineText(entry.originalText()));
    object.insert(QStringLiteral("cleanedText"), fromEngineText(entry.cleanedText()));
    object.insert(QStringLiteral("removedCount"), entry.removedCount);
    object.insert(QStringLiteral("removedParameterNames"), QJsonArray::fromStringList(entry.removedParameterNames));
    // 978307200000 is the reference date in milliseconds since 1970. An entry 10500 ms later gives
    // 10.5.
    object.insert(QStringLiteral("cleanedAt"),
                  static_cast<double>(entry.cleanedAt.toMSecsSinceEpoch() - 978307200000LL) / 1000.0);
    // Replacing every slash in the finished document is enough, because outside strings compact
    // JSON contains none.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).replace("/", "\\/");
}

TEST(HistoryEntryTest, OnePassEncodingMatchesQtsWriterOnEveryKindOfText) {
    // Built by a loop since it starts with a NUL, which would end a string made from a plain
    // literal. It covers all control characters, the quote and the backslash.
    std::string everyAscii;
    for (int c = 0; c < 0x80; ++c) everyAscii.push_back(static_cast<char>(c));
    // A copied document of several megabytes, with slashes, quotes, escapes
    // and characters of every UTF-8 length.
    std::string large;
    while (large.size() < 6 * 1024 * 1024)
        large += "path/to/file \"quoted\" back\\slash\ttab\nline äöü € 😀 \x01 https://x.example/a?b=c/d ";
    // The ill-formed text is split into two literals because the b after \x80 would otherwise be
    // taken as a further hex digit of the escape.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"", ""},
        {everyAscii, "/" + everyAscii + "/"},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80 \xE2\x80\xA8 \xEF\xBB\xBF", "//"},
        // Ill-formed UTF-8: a lone continuation, a cut sequence, an overlong
        // form, a surrogate, a code point past U+10FFFF.
        {"a\x80"
         "b\xE2\x82 c\xC0\xAF d\xED\xA0\x80 e\xF4\x90\x80\x80",
         "x/y"},
        {large, large.substr(0, large.size() / 2)},
    };
    for (const auto& [original, cleaned] : texts) {
        CleanHistoryEntry entry = sampleEntry();
        entry.setTexts(original, cleaned);
        // The second name looks like the start of a member. Its quotes must be escaped, or it
        // would read as a real cleanedText.
        entry.removedParameterNames = {QStringLiteral("a/b"), QStringLiteral("\"cleanedText\":\"")};
        EXPECT_EQ(encodeHistoryEntry(entry), referenceEncoding(entry)) << original.substr(0, 40);
    }
}

// The stored form read straight from its bytes gives what Qt's parser gives,
// for what the encoder writes and for forms it does not write.
TEST(HistoryEntryTest, ReadingAnEntryAgreesWithQtsParser) {
    std::string large;
    while (large.size() < 2 * 1024 * 1024)
        large += "path/to/file \"quoted\" back\\slash\ttab\nline \xC3\xA4 \xF0\x9F\x98\x80 \x01 ";
    // The order counts: index 1, the short text, is the base for the altered forms below, and
    // index 2 is the large one checked at the end.
    std::vector<QByteArray> forms;
    for (const std::string& text : {std::string(), std::string("a/b?c=\"d\""), large}) {
        CleanHistoryEntry entry = sampleEntry();
        entry.setTexts(text, "x" + text);
        entry.removedParameterNames = {QStringLiteral("a/b"), QStringLiteral("\u00e4")};
        forms.push_back(encodeHistoryEntry(entry));
    }
    const QByteArray written = forms[1];
    // Works on a fresh copy each time, as QByteArray::replace changes its object in place and each
    // form should differ from the written one in a single way.
    const auto replaced = [&](const char* from, const char* to) { return QByteArray(written).replace(from, to); };
    // Inserted after the opening quote, so the text begins with escapes the reader must resolve: a
    // two-byte character, an emoji as a surrogate pair, and a NUL.
    forms.push_back(replaced("\"cleanedText\":\"", "\"cleanedText\":\"\\u00e4\\ud83d\\ude00\\u0000"));
    forms.push_back(replaced("\"cleanedText\":\"", "\"cleanedText\":\"\\ud800"));  // a lone surrogate
    forms.push_back(replaced("\"cleanedText\":\"", "\"cleanedText\":\"\xC3"));     // ill-formed UTF-8
    forms.push_back(replaced(",", " , "));
    forms.push_back(replaced("{", "{\"more\":[1,{}],"));
    forms.push_back(replaced("\"removedCount\":", "\"removedCount\":1e0+"));
    forms.push_back(replaced("\"removedCount\":", "\"removedCount\":2.5+"));
    forms.push_back(replaced("\"id\":\"", "\"id\":\"x"));
    forms.push_back(replaced("}", "}x"));
    forms.push_back(written.left(written.size() - 1));
    forms.push_back(replaced("\"cleanedAt\":", "\"cleanedAt\":\"1\","));
    forms.push_back(replaced("}", ",\"unwrapped\":false}"));
    // A member given twice, where the two readers could easily part ways.
    forms.push_back(replaced("}", ",\"unwrapped\":true,\"unwrapped\":true}"));
    for (const QByteArray& form : forms) {
        const std::optional<QList<CleanHistoryEntry>> viaQt = decodeHistory("[" + form + "]");
        const std::optional<CleanHistoryEntry> read = decodeHistoryEntry(form);
        SCOPED_TRACE(form.left(120).toStdString());
        // The forms carry no verdict of their own; the readers only have to agree on each. This
        // has to be an ASSERT, as the next line takes the first entry of a list that exists only
        // if both accepted the form.
        ASSERT_EQ(read.has_value(), viaQt.has_value());
        if (read) EXPECT_EQ(*read, viaQt->first());
    }
    // Agreement alone would also hold if both readers refused the large text, so its acceptance is
    // checked separately.
    EXPECT_TRUE(decodeHistoryEntry(forms[2]));
}
