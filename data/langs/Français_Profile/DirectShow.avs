# Ouvre la source via DirectShow pour le convertisseur ; le paramètre fictif
# entre guillemets ci-dessous est remplacé par le chemin du fichier source.
DirectShowSource("<%InputFile%>")
ConvertToYV12()
