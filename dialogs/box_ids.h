// Control ids of the standard boxes, shared by their templates and their procedures.
#pragma once

#define BOX_PROMPT 11
#define BOX_EDIT 12
#define BOX_LIST 101
