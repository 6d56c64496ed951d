// The CCI server's requests carried out in the browser's document windows.
#pragma once

// Makes the document windows the browser the CCI server loads into.
void vl_cci_use_windows();
