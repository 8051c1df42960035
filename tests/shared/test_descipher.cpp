/*
 * Checks the DES text cipher in its raw byte form and its hex string form. Fixed vectors pin the
 * exact ciphertext for a given plaintext and key, and each vector is also decrypted back to its
 * plaintext. Other cases cover how decryption drops zero padding and incomplete trailing blocks,
 * the refusal of text that ends in a zero byte, lenient and strict hex parsing, and round trips of
 * text beyond GBK. The hex functions take no key and use the configured key. The last test changes
 * that key through SetConfigKey, and cleanup() restores the built-in key after every test
 * function.
 */
#include "DesCipher.h"

#include <QTest>

// QTest runs each private slot as a test function, and a slot named X_data supplies the rows that
// X is run with, once per row.
class TestDesCipher : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function, so a key set by one test never carries over into the next.
    void cleanup();
    void standardVectors_data();
    void standardVectors();
    void decryptStripsPaddingAndPartialBlocks_data();
    void decryptStripsPaddingAndPartialBlocks();
    void trailingZeroByteIsRefused();
    void hexForm_data();
    void hexForm();
    void hexInput_data();
    void hexInput();
    void invalidHexIsRefused();
    void roundTrip_data();
    void roundTrip();
    void keyComesFromInstallation();
};

// Vectors of single DES, ECB, zero padding, computed once with
// `openssl enc -des-ecb -K <key> -nopad -provider legacy`.
void TestDesCipher::standardVectors_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("cipherHex");
    // Key and plaintext are given as hex here, while cipherHex is compared with the lowercase
    // output of toHex, so every expected value is written in lowercase.
    QTest::newRow("FIPS 81 example") << QByteArray::fromHex("0123456789abcdef")
                                     << QByteArray::fromHex("133457799bbcdff1") << QByteArray("85e813540f0ab405");
    QTest::newRow("one block, built-in key")
        << QByteArray("12345678") << QByteArray("QMPL-BRICK-FOWN") << QByteArray("40da14bd70532e15");
    // In ECB each block is encrypted on its own, so the first 16 digits equal the 8-byte row's
    // ciphertext and only the second block, the ninth byte plus zero padding, is new.
    QTest::newRow("nine bytes, two blocks")
        << QByteArray("123456789") << QByteArray("QMPL-BRICK-FOWN") << QByteArray("40da14bd70532e1583a6f4b22e46dd64");
    QTest::newRow("padded block") << QByteArray("hello") << QByteArray("QMPL-BRICK-FOWN")
                                  << QByteArray("49f8b6aac1e90fe0");
    // This gives the same ciphertext as the padded-block row although the key differs after its
    // eighth byte, because only the first 8 key bytes are used.
    QTest::newRow("only 8 key bytes count")
        << QByteArray("hello") << QByteArray("QMPL-BRI-anything") << QByteArray("49f8b6aac1e90fe0");
    // The 3-byte key is filled with zeros up to 8 bytes, and keyComesFromInstallation reuses this
    // ciphertext to show that SetConfigKey took effect.
    QTest::newRow("short key zero-padded")
        << QByteArray("hello") << QByteArray("abc") << QByteArray("67aacb3d0e67eda6");
    QTest::newRow("GBK text") << QByteArray("\xc4\xe3\xba\xc3") << QByteArray("QMPL-BRICK-FOWN")
                              << QByteArray("33cc1e040ff53c8a");
    QTest::newRow("empty key is the weak all-zero key")
        << QByteArray("ABCDEFGH") << QByteArray() << QByteArray("d3e6f4483c0ceba9");
    QTest::newRow("parity bits ignored") << QByteArray("ABCDEFGH") << QByteArray::fromHex("0101010101010101")
                                         << QByteArray("d3e6f4483c0ceba9");
    QTest::newRow("weak all-ones key") << QByteArray("ABCDEFGH") << QByteArray::fromHex("fefefefefefefefe")
                                       << QByteArray("7a103a9cb0d11609");
    // Empty plaintext gives empty ciphertext, not a block made only of padding.
    QTest::newRow("empty text") << QByteArray() << QByteArray("QMPL-BRICK-FOWN") << QByteArray();
}

void TestDesCipher::standardVectors()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, cipherHex);
    // Encrypting and then decrypting with the same key means every vector also checks that the
    // zero padding is removed again, for example "hello" comes back as 5 bytes, not 8.
    const QByteArray cipher = ZorvdesLib::EncryptText(plain, key);
    QCOMPARE(cipher.toHex(), cipherHex);
    QCOMPARE(ZorvdesLib::DecryptText(cipher, key), plain);
}

void TestDesCipher::decryptStripsPaddingAndPartialBlocks_data()
{
    QTest::addColumn<QByteArray>("cipher");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // These are ten bytes: the one full block decrypts to the padded "hello", and the two extra
    // bytes are dropped without an error.
    QTest::newRow("trailing partial block ignored")
        << QByteArray::fromHex("49f8b6aac1e90fe0abcd") << QByteArray("hello");
    // Three bytes are less than one block, so no block is decrypted and the result is empty.
    QTest::newRow("shorter than a block") << QByteArray::fromHex("49f8b6") << QByteArray();
}

void TestDesCipher::decryptStripsPaddingAndPartialBlocks()
{
    QFETCH(QByteArray, cipher);
    QFETCH(QByteArray, plain);
    QCOMPARE(ZorvdesLib::DecryptText(cipher, "QMPL-BRICK-FOWN"), plain);
}

void TestDesCipher::trailingZeroByteIsRefused()
{
    // Decryption removes trailing zero padding, so a text ending in a zero byte could not survive
    // a round trip, and EncryptText throws DesError instead.
    try {
        ZorvdesLib::EncryptText(QByteArray("ab\0", 3), "key");
        // This is reached only if EncryptText returned normally.
        QFAIL("no error raised");
    } catch (const DesError& error) {
        QCOMPARE(error.text(), QStringLiteral("Error: the last char is NULL char."));
    }
    // A zero byte inside the text is ordinary data.
    const QByteArray inside("a\0b", 3);
    QCOMPARE(ZorvdesLib::DecryptText(ZorvdesLib::EncryptText(inside, "key"), "key"), inside);
}

void TestDesCipher::hexForm_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("hex");
    // An empty QString maps to an empty hex string in both directions.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("8 bytes, 16 digits") << "12345678"
                                        << "40da14bd70532e15";
    QTest::newRow("9 bytes, 32 digits") << "123456789"
                                        << "40da14bd70532e1583a6f4b22e46dd64";
    // The expected hex equals that of the "GBK text" row in standardVectors, tying the hex form to
    // GBK bytes and the built-in key.
    QTest::newRow("Chinese as GBK") << "你好"
                                    << "33cc1e040ff53c8a";
}

void TestDesCipher::hexForm()
{
    QFETCH(QString, plain);
    QFETCH(QString, hex);
    // Both calls use the configured key, which is the built-in one here because cleanup reset it.
    QCOMPARE(ZorvdesLib::EncryptTextHex(plain), hex);
    QCOMPARE(ZorvdesLib::DecryptTextHex(hex), plain);
}

void TestDesCipher::hexInput_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("plain");
    QTest::newRow("upper case accepted") << "40DA14BD70532E15"
                                         << "12345678";
    // With seventeen digits the unpaired last digit is skipped, which leaves exactly one 8-byte
    // block.
    QTest::newRow("odd digit count ignores the last") << "40da14bd70532e15f"
                                                      << "12345678";
    // A non-hex character is accepted when it is the unpaired last one, because it is dropped
    // before any digit is checked.
    QTest::newRow("last odd character never read") << "40da14bd70532e15g"
                                                   << "12345678";
    QTest::newRow("empty") << ""
                           << "";
}

void TestDesCipher::hexInput()
{
    QFETCH(QString, hex);
    QFETCH(QString, plain);
    QCOMPARE(ZorvdesLib::DecryptTextHex(hex), plain);
}

void TestDesCipher::invalidHexIsRefused()
{
    // There are three ways to fail: a non-hex letter inside a full pair, a space, and full-width
    // digits that are numeric but not ASCII hex.
    for (const QString& hex : {QStringLiteral("40da14bd7053g215"), QStringLiteral("4 da"), QStringLiteral("４０")}) {
        try {
            ZorvdesLib::DecryptTextHex(hex);
            // qPrintable puts the input that was wrongly accepted into the failure message.
            QFAIL(qPrintable(hex));
        } catch (const DesError& error) {
            QCOMPARE(error.text(), QStringLiteral("错误：不是一个 Hex 字符串！"));
        }
    }
}

void TestDesCipher::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("address") << "http://127.0.0.1:8080/ConfigService.asmx";
    QTest::newRow("mixed") << "北京市 Beijing 1号";
    QTest::newRow("seven bytes") << "1234567";
    QTest::newRow("sixteen bytes") << "0123456789abcdef";
    // Beyond GBK: four bytes each, kept rather than turned into "?".
    QTest::newRow("rare character, Hangul, emoji") << "王𠀾 한 😀";
}

void TestDesCipher::roundTrip()
{
    QFETCH(QString, text);
    const QString hex = ZorvdesLib::EncryptTextHex(text);
    // EncryptTextHex must emit only lowercase digits.
    QCOMPARE(hex, hex.toLower());
    QCOMPARE(ZorvdesLib::DecryptTextHex(hex), text);
}

void TestDesCipher::cleanup()
{
    // An empty key makes ConfigKey fall back to the built-in key, as the end of
    // keyComesFromInstallation confirms.
    ZorvdesLib::SetConfigKey({});
}

void TestDesCipher::keyComesFromInstallation()
{
    QCOMPARE(ZorvdesLib::ConfigKey(), QByteArray("QMPL-BRICK-FOWN"));
    // DefaultConfigKey reports the built-in key whatever key is set, while ConfigKey reports the
    // key currently in use.
    QCOMPARE(ZorvdesLib::DefaultConfigKey(), QByteArray("QMPL-BRICK-FOWN"));
    // This is encrypted under the built-in key and read back later under a different key.
    const QString stored = ZorvdesLib::EncryptTextHex(QStringLiteral("value"));

    ZorvdesLib::SetConfigKey("abc");
    QCOMPARE(ZorvdesLib::ConfigKey(), QByteArray("abc"));
    // This matches the "short key zero-padded" row, so EncryptTextHex now really uses the key
    // "abc".
    QCOMPARE(ZorvdesLib::EncryptTextHex(QStringLiteral("hello")), QStringLiteral("67aacb3d0e67eda6"));

    // Any key sharing the first 8 bytes reads the values of the built-in key.
    ZorvdesLib::SetConfigKey("QMPL-BRI");
    QCOMPARE(ZorvdesLib::DecryptTextHex(stored), QStringLiteral("value"));

    // Setting an empty key restores the default instead of encrypting with an empty key.
    ZorvdesLib::SetConfigKey({});
    QCOMPARE(ZorvdesLib::ConfigKey(), QByteArray("QMPL-BRICK-FOWN"));
}

QTEST_GUILESS_MAIN(TestDesCipher)
#include "test_descipher.moc"
