/*
 * Picks a card reader from the opening characters of the text, once its encoding and byte order
 * mark are out of the way.
 */
#include "contacts/card_file_reader.h"

#include "contacts/input_charset.h"
#include "contacts/jcard_reader.h"
#include "contacts/ldif_reader.h"
#include "contacts/vcard_reader.h"
#include "contacts/xcard_reader.h"

ContactsRead readCardFile(const QByteArray &bytes, const ReadOptions &options)
{
    InputCharset charset;
    QByteArray text = utf8OfUnicodeFile(bytes, charset).value_or(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    const QByteArray start = text.left(64).trimmed();
    if (looksLikeLdif(start))
        return readLdifFile(bytes, options);
    const bool json = start.startsWith('[');
    if (!json && !start.startsWith('<'))
        return readVcardFile(bytes, options);
    // These two readers get the converted text rather than the file's bytes, so the charset found
    // above is entered in their report here.
    ContactsRead read = json ? readJcardFile(text, options) : readXcardFile(text, options);
    read.report.charset = charset;
    return read;
}
