# Writes a manual page from the reference text in doc/ with lowdown, compressed as Debian wants it.
# cmake -DMARKDOWN=doc/x.md -DPAGE=out/x.1 -DNAME=x -DSECTION=1 -DDATE=YYYY-MM-DD -DSOURCE=text
#       -DLOWDOWN=/usr/bin/lowdown -DGZIP=/usr/bin/gzip -P ManPage.cmake
# The text's first heading, "# x(1)", is the page's own title: it goes into .TH and is dropped, and the
# "## NAME" level headings become the page's sections.
file(READ ${MARKDOWN} text)
string(REGEX REPLACE "^# [^\n]*\n" "" text "${text}")
file(WRITE ${PAGE}.md "${text}")
execute_process(
    COMMAND ${LOWDOWN} -s -Tman -M title=${NAME} -M section=${SECTION} -M date=${DATE}
            -M "source=${SOURCE}" -M shiftheadinglevelby=-1 -o ${PAGE} ${PAGE}.md
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lowdown could not write ${PAGE} from ${MARKDOWN}")
endif()
file(REMOVE ${PAGE}.md)
execute_process(COMMAND ${GZIP} -9nf ${PAGE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${PAGE}")
endif()
