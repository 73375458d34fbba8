#pragma once
// A session of qpdf's C interface, freed with everything it handed out when it goes. Errors are
// read from it, never printed: what is left unread is taken before the session is freed (qpdf
// otherwise prints that the application did not handle it).

#include <qpdf/qpdf-c.h>

class QPDFSession {
public:
    QPDFSession() : m_data(qpdf_init()) { qpdf_silence_errors(m_data); }
    ~QPDFSession()
    {
        while (qpdf_more_warnings(m_data))
            qpdf_next_warning(m_data);
        if (qpdf_has_error(m_data))
            qpdf_get_error(m_data);
        qpdf_cleanup(&m_data);
    }
    QPDFSession(const QPDFSession&) = delete;
    QPDFSession& operator=(const QPDFSession&) = delete;
    operator qpdf_data() const { return m_data; }

private:
    qpdf_data m_data;
};
