/*
 * Builds a String from the number 42 and exits with 0 when it has two characters, otherwise with
 * 1.
 */
#include "text/KelString.h"

int main()
{
    return kel::String(42).GetLength() == 2 ? 0 : 1;
}
