// The social client's text table: 28 rows in ten languages (EN, FR, DE, IT, SP, JP, KR, CN, BR,
// RU); row 0 holds the language codes the server is sent.
#include "online/kinnet/KinnetTexts.h"

#include <atomic>

namespace kinnet {

namespace {
// Texts are stored by row and language column and handed out as pointers to string literals, which
// live as long as the process and are never freed by a caller. A lookup either names its language
// or uses the current one held in s_language; both go through the same range checks. The row order
// must follow the KinnetTextRow values in the header, since nothing but position ties a text to
// its name. The column order must follow row 0, because the same index picks both the caption and
// the code that goes into the login link.
const char* const kTexts[kTextRows][kTextLanguages] = {
    // 0
    {"EN", "FR", "DE", "IT", "SP", "JP", "KR", "CN", "BR", "RU"},
    // 1
    {"No internet connection available. Please make sure your device is connected to the internet.", "Aucune connexion Internet disponible. Veuillez vous assurer que votre appareil est connecté à Internet", "Keine Internetverbindung verfügbar. Versichere dich bitte, dass dein Gerät mit dem Internet verbunden ist.", "Connessione internet non disponibile. Assicurati che il tuo dispositivo sia connesso a internet.", "No hay ninguna conexión a internet disponible. Por favor, asegúrate de que tu dispositivo esté conectado a internet.", "インターネット接続を利用できません\nデバイスがインターネットに接続されているかご確認ください", "인터넷에 연결되어 있지 않습니다. 장치가 인터넷에 연결되어 있는지 확인하세요.", "无网络连接。请确认您的设备已经连入网络。", "Não há conexão disponível. Certifique-se de que seu aparelho está conectado à internet.", "Невозможно соединиться с сервером. Сеть не найдена. Пожалуйста, попробуйте позже."},
    // 2
    {"OK", "OK", "OK", "OK", "Acep.", "OK", "OK", "OK", "OK", "OK"},
    // 3
    {"Kinnet", "Kinnet", "Kinnet", "Kinnet", "Kinnet", "Kinnet", "Kinnet", "Kinnet", "Kinnet", "Kinnet"},
    // 4
    {"Inbox", "Messagerie", "Inbox", "Messaggi", "Mensajes", "メール", "받은 편지함", "邮件", "Cx entrada", "Входящие"},
    // 5
    {"Friends", "Amis", "Freunde", "Amici", "Amigos", "フレンド", "친구", "好友", "Amigos", "Друзья"},
    // 6
    {"Home", "Accueil", "Home", "Home", "Inicio", "ホーム", "홈", "首页", "Início", "Дом. ст."},
    // 7
    {"Games", "Jeux", "Spiele", "Giochi", "Juegos", "ゲーム", "게임", "游戏", "Jogos", "Игры"},
    // 8
    {"Please select at least one recipient", "Sélectionnez au moins un destinataire.", "Wähle bitte mindestens einen Empfänger.", "Seleziona almeno un destinatario", "Por favor, elige al menos un destinatario.", "送信相手を指定してください", "받는 사람을 선택하세요.", "请至少选择一个收件人", "Por favor, escolha ao menos um destinatário", "Пожалуйста, выберите получателя"},
    // 9
    {"Your device does not have a Camera", "Votre appareil n'est pas équipé d'un appareil photo.", "Dein Gerät hat keine Kamera.", "Il tuo dispositivo non dispone di una fotocamera", "Tu dispositivo no tiene cámara.", "お持ちのデバイスにはカメラが搭載されていません", "귀하의 장치에는 카메라가 없습니다.", "你的装置缺少摄像头", "Seu dispositivo não tem uma câmera", "На вашем устройстве нет камеры"},
    // 10
    {"You cannot send an empty message", "Vous ne pouvez pas envoyer de message vide.", "Du kannst die Nachricht nicht leer abschicken.", "Non puoi inviare il messaggio vuoto", "No puedes enviar un mensaje vacío.", "未記入のメッセージは送信できません", "내용 없는 메시지는 전송할 수 없습니다.", "信息内容为空，不能发送", "Você não pode enviar uma mensagem em branco", "Вы не можете отправлять пустое сообщение"},
    // 11
    {"Done", "OK", "Fertig", "Fatto", "Hecho", "OK", "완료", "完成", "OK", "Готово"},
    // 12
    {"Cancel", "Annuler", "Abbrechen", "Annulla", "Cancelar", "キャンセル", "취소", "退出", "Cancelar", "Отмена"},
    // 13
    {"Interact", "Interagir", "Interagieren", "Azioni", "Interacción", "ﾘｸｴｽﾄ", "친목", "交流互动", "Interagir", "Взаимодействовать"},
    // 14
    {"Email", "E-mail", "E-Mail-Adresse", "E-mail", "Correo electrónico", "メールアドレス", "메일", "邮箱", "E-mail", "Email"},
    // 15
    {"Send", "Envoyer", "Senden", "Invia", "Enviar", "送信", "보내기", "发送", "Enviar", "Отправить"},
    // 16
    {"Recommend game via", "Recommander un jeu via", "Wähle eine Option", "Consiglia il gioco agli amici tramite", "Recomendar juego por", "ゲームを薦める", "게임 추천", "推荐游戏", "Recomendar jogo via", "Рекомендовать игру по"},
    // 17
    {"Send Message", "Envoyer message", "Nachricht abschicken", "Invia messaggio", "Enviar mensaje", "メール送信", "메시지 보내기", "发送信息", "Enviar mensagem", "Отправить сообщение"},
    // 18
    {"Choose mail", "Sélectionner un message", "E-Mail wählen", "Scegli messaggio", "Elegir correo", "メールを選択", "메일 선택", "选择邮箱", "Escolher e-mail", "Выбрать письмо"},
    // 19
    {"New message", "Nouveau message", "Neue Nachricht", "Nuovo messaggio", "Mensaje nuevo", "新規メッセージ", "신규 메시지", "新信息", "Nova mensagem", "Новое сообщение"},
    // 20
    {"Compare Games", "Comparer des jeux", "Spiele vergleichen", "Confronta giochi", "Comparar juegos", "ゲームを比較", "게임 비교", "对比游戏", "Comparar jogos", "Сравнить игры"},
    // 21
    {"Invite to play", "Inviter à jouer", "Zum Spielen einladen", "Invita a giocare", "Invitar a jugar", "ゲームに招待する", "게임 초대", "邀请玩耍", "Convidar para jogar", "Пригласить сыграть"},
    // 22
    {"Delete Friend", "Supprimer ami(e)", "Freund löschen", "Cancella amico", "Borrar amigo", "フレンドを削除", "친구 삭제", "删除该好友", "Apagar amigo", "Удалить друга"},
    // 23
    {"Add as friend", "Ajouter comme ami(e)", "Als Freund hinzufügen", "Aggiungi amico", "Añadir como amigo", "フレンドに追加", "친구로 추가", "添加朋友", "Adicionar como amigo", "Добавить друга"},
    // 24
    {"Edit", "Modifier", "Bearbeiten", "Modifica", "Editar", "編集", "편집", "编辑", "Editar", "Редактировать"},
    // 25
    {"Rate", "Evaluer", "Bewerten", "Dai un voto", "Valorar", "格付け", "평가", "评价", "Classificação", "Оценить"},
    // 26
    {"Thumbs up", "J'aime", "Gefällt mir", "Consigliato", "Positivo", "ナイス", "추천!", "顶", "Curtiram", "Нравится"},
    // 27
    {"Thumbs down", "Je n'aime pas", "Gefällt mir nicht", "Sconsigliato", "Negativo", "イマイチ", "별로...", "踩", "Não curtiram", "Не нравится"},
};
// Atomic, so a lookup on one thread may run while another sets the language. It starts at 0,
// English, so lookups made before the first SetKinnetLanguage give English. Lookups that pass
// their own language ignore it.
std::atomic<int> s_language{0};
}  // namespace

// Does the range checks for both overloads, so the result is never null and can go straight into a
// std::string. KinnetText(12, 2) gives "Abbrechen", row 12 in the third column.
const char* KinnetText(int row, int language) {
  // The row is checked first, so a bad row is empty whatever the language: KinnetText(28, 0) is ""
  // because the last row is 27.
  if (row < 0 || row >= kTextRows) return "";
  // A bad language still gives readable text: KinnetText(12, 10) falls back to column 0 and
  // returns "Cancel".
  if (language < 0 || language >= kTextLanguages) language = 0;
  return kTexts[row][language];
}

// Reads the current language once per call. A caption already built keeps its old text after a
// change, as the pointer it was made from doesn't move to another column.
const char* KinnetText(int row) { return KinnetText(row, s_language.load()); }

// The range is checked before the store, so s_language holds only 0 to 9 and KinnetLanguage can be
// used as a column index. SetKinnetLanguage(10) and SetKinnetLanguage(-1) both select English.
void SetKinnetLanguage(int language) { s_language = language >= 0 && language < kTextLanguages ? language : 0; }
int KinnetLanguage() { return s_language.load(); }

}  // namespace kinnet
