# Legal documents: the client and the HTML renderer's parser and layout.
list(APPEND CVX_WEB_SOURCES
    htmlparser.h htmlparser.cpp
    legalhtmlcontent.h legalhtmlcontent.cpp
    legaldocumentservice.h legaldocumentservice.cpp)
