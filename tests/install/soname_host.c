/* A host of the C interface reduced to one call: no facade exists, so the
   call answers at once. */
#include <stdio.h>

_Bool connection_status(void);

int main(void)
{
    printf("connection_status: %d\n", (int)connection_status());
    return 0;
}
