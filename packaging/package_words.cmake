# Read by CPack as it makes the package: the package's synopsis and description, from the
# file the game's words made (tavelo-words --description): its first line is the synopsis.
file(STRINGS "@made@/description.txt" lines)
list(POP_FRONT lines CPACK_PACKAGE_DESCRIPTION_SUMMARY)
file(READ "@made@/description.txt" text)
string(FIND "${text}" "\n" first_line_end)
math(EXPR rest_at "${first_line_end} + 1")
string(SUBSTRING "${text}" ${rest_at} -1 CPACK_DEBIAN_PACKAGE_DESCRIPTION)
