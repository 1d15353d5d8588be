/*
 * Builds the text of system failures: describeSystemError turns an errno value into a French
 * phrase, falling back to its number, and Error::system joins a caller's description with that
 * phrase while keeping the number as the error's code.
 */
#include "Error.h"

#include <cerrno>

namespace vaskol {

Error Error::system(const std::string &what, int code)
{
    // For example, system("Lecture du port 0x3F8 impossible", EIO) gives "Lecture du port 0x3F8
    // impossible : erreur d'entrée-sortie." with code EIO.
    return Error(what + " : " + describeSystemError(code) + ".", code);
}

std::string describeSystemError(int code)
{
    // EMFILE and ENFILE share one phrase; codes without a case here, 0 included, still yield text
    // below.
    switch (code) {
    case ENOENT:
        return "fichier ou périphérique introuvable";
    case EACCES:
        return "permission refusée";
    case EPERM:
        return "opération non permise";
    case EBUSY:
        return "périphérique ou ressource occupé";
    case ENXIO:
        return "aucun périphérique ni lecteur à cette adresse";
    case ENODEV:
        return "périphérique absent";
    case EIO:
        return "erreur d'entrée-sortie";
    case EAGAIN:
        return "ressource momentanément indisponible";
    case ETIMEDOUT:
        return "délai dépassé";
    case ENOSYS:
        return "fonction absente de ce noyau";
    case ENOTTY:
        return "ce n'est pas un terminal";
    case ENOSPC:
        return "plus de place sur le périphérique";
    case EDQUOT:
        return "quota de disque dépassé";
    case EFBIG:
        return "fichier trop gros";
    case EROFS:
        return "système de fichiers en lecture seule";
    case EISDIR:
        return "c'est un dossier";
    case ENOTDIR:
        return "un élément du chemin n'est pas un dossier";
    case ENAMETOOLONG:
        return "nom trop long";
    case ELOOP:
        return "trop de liens symboliques";
    case EMFILE:
    case ENFILE:
        return "trop de fichiers ouverts";
    case EBADF:
        return "descripteur de fichier invalide";
    case EPIPE:
        return "liaison rompue";
    case EINVAL:
        return "argument invalide";
    case EINTR:
        return "interrompu par un signal";
    case ENOMEM:
        return "mémoire insuffisante";
    }
    // Any value not listed gives its decimal number, so the message is never empty.
    return "erreur système n° " + std::to_string(code);
}

} // namespace vaskol
