#pragma once

#include <QStringList>

// gazeta-cli ocr --dossier D [--password P] | --all
//   Reads the text of every document waiting in the queue (of the dossier,
//   or of all), then indexes the articles not indexed yet; prints read: N,
//   then failed: KEY: reason for each document of the scope that could not
//   be read.
// gazeta-cli ocr --show KEY --dossier D [--password P]
//   Prints the stored text of one document: KEY is image:N (a picture,
//   DOCUMENTIMG.Id N) or fichier:N (an attached file, DOCUMENTFILE.Id N).
int RunOcrCommand(const QStringList &args);

// gazeta-cli attach picture|file FILE --article ID --dossier D [--password P] [--caption TEXT]
//   Stores a picture as a document image of the article (its caption as
//   title, the file's name without extension otherwise) or attaches a file
//   (the caption as its comment), queues its text and prints its key.
int RunAttachCommand(const QStringList &args);
