# App ratings: the client of the ratings endpoints, and what the rating dialogs derive
# from the stored identity and the service's answers.
list(APPEND CVX_WEB_SOURCES
    appratingservice.h appratingservice.cpp
    appratingtexts.h appratingtexts.cpp)
