// The request protocol's scrambling: bytes read as a bit stream (each byte's least significant
// bit first) cut into 6-bit groups, each group one character of the deployment's 64-character
// alphabet ("Alphabet" in "oconf.bar"). The result needs no escaping in a query or form.
#pragma once

// The character for value 0..63 in the alphabet in force ('\0' outside the range).
char SSEncDec_GetCharFromKeyByIndex(int index);
// A new text (the caller deletes it as an array): ceil(8n/6) characters, plus the value-0
// character when n is a positive multiple of 3. Null for a negative count.
char* SSEncDec_ByteArray2Blob(const unsigned char* bytes, int n);
// The same groups; the value-0 character after a whole number of groups only when asked (the
// social client's requests go without it).
char* SSEncDec_PackGroups(const unsigned char* bytes, int n, bool zeroGroupAfterWhole);
// SSEncDec_ByteArray2Blob over the text's bytes (an empty text for null).
char* SSEncDec_String2Blob(const char* text);
